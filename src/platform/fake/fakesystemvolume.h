// Test doubles of the system volume and the desktop's colour scheme.
#pragma once

#include <optional>
#include <vector>

#include "platform/appearance.h"
#include "platform/systemvolume.h"

namespace platform {

// A device whose volume the test moves as another program would.
class FakeSystemVolume : public SystemVolume {
public:
    std::optional<double> volume = 0.5;  // none: no server
    bool muted = false;
    std::vector<double> written;  // every SetVolume, in order

    std::optional<double> Volume() override { return volume; }
    void SetVolume(double v) override {
        if (!volume) return;
        written.push_back(v);
        volume = v;
    }
    std::optional<bool> Muted() override { return volume ? std::optional<bool>(muted) : std::nullopt; }
    void SetMuted(bool m) override {
        if (volume) muted = m;
    }
    // A change made outside the program, reported as the server would.
    void ChangeElsewhere(std::optional<double> v) {
        volume = v;
        if (OnChanged) OnChanged(v);
    }
};

class FakeAppearance : public Appearance {
public:
    TColorScheme scheme = TColorScheme::csNoPreference;
    int asked = 0;
    TColorScheme ColorScheme() override {
        ++asked;
        return scheme;
    }
};

}  // namespace platform
