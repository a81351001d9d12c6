// The system volume bar: the sound server's default output device, in both
// directions. The server reports on its own thread; the value reaches the bar
// on the UI thread, and a move that only follows the device is not written back.
#include <cmath>

#include "ui/tform1.h"

namespace ui {

void TForm1::BindSystemVolume(platform::SystemVolume* device) {
    systemVolume_ = device;
    if (!device) {
        SystemVolumeNotify(std::nullopt);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    Dispatcher& dispatcher = Application().dispatcher();
    device->OnChanged = [&dispatcher, alive, this](std::optional<double> volume) {
        dispatcher.post([alive, this, volume] {
            if (alive.lock()) SystemVolumeNotify(volume);
        });
    };
    device->Start();
    SystemVolumeNotify(device->Volume());
}

void TForm1::SystemVolumeNotify(std::optional<double> volume) {
    barVolumeSys.Enabled.set(volume.has_value());
    if (!volume) return;
    volumeUpdating_ = true;
    barVolumeSys.Position.set(static_cast<int>(std::lround(*volume * 100)));
    volumeUpdating_ = false;
}

void TForm1::barVolumeSysChange() {
    if (!volumeUpdating_ && systemVolume_ && barVolumeSys.Enabled())
        systemVolume_->SetVolume(barVolumeSys.Position() / 100.0);
    if (!barVolumeSys.Visible()) return;
    barVolumeSys.Hint.set(std::to_string(barVolumeSys.Position()) + "%");
    SoundMuted = barVolumeSys.Position() == 0;
    SoundButton.ImageIndex.set(SoundMuted ? biSoundOff : biSound);
}

}  // namespace ui
