// The volume and mute of the sound server's default output device.
#pragma once

#include <functional>
#include <optional>

namespace platform {

class SystemVolume {
public:
    virtual ~SystemVolume() = default;
    // Begins talking to the server; OnChanged is set before.
    virtual void Start() {}
    // The device's volume, 0..1; none while there is no server or no device.
    virtual std::optional<double> Volume() = 0;
    // Both do nothing while there is no device.
    virtual void SetVolume(double volume) = 0;
    virtual void SetMuted(bool muted) = 0;
    virtual std::optional<bool> Muted() = 0;
    // Told of every change of the volume, the program's own ones and those
    // made elsewhere (keys, the desktop's mixer), and of the device coming or
    // going (volume none). May run on any thread: the receiver hands the value
    // to its own.
    std::function<void(std::optional<double>)> OnChanged;
};

}  // namespace platform
