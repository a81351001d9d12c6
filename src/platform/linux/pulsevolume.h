// The default sink of the PulseAudio server (PipeWire's too, through its
// PulseAudio service). Everything runs on libpulse's own thread: connecting
// never blocks the caller, and a server that is missing or never answers
// leaves the volume unknown.
#pragma once

#include <memory>

#include "platform/systemvolume.h"

namespace platform {

class PulseSystemVolume : public SystemVolume {
public:
    PulseSystemVolume();
    ~PulseSystemVolume() override;
    void Start() override;
    std::optional<double> Volume() override;
    void SetVolume(double volume) override;
    std::optional<bool> Muted() override;
    void SetMuted(bool muted) override;

    struct State;

private:
    std::unique_ptr<State> s_;
};

}  // namespace platform
