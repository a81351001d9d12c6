/*
 * Plays the mix through an SDL audio device. open starts SDL's audio with the given driver and
 * asks for stereo 32-bit float at the requested rate, or 44100 when that is 0; it then keeps
 * whatever rate the device grants. SDL calls fill on its own thread, and fill has the Mixer render
 * straight into the device's buffer. The device holds only one callback's worth, so played() and
 * rewrite() are answered from the mixer's own frame count. close checks each of its two steps
 * separately, so it can be called again after a partial open.
 */
#include "audio/deviceoutput.h"

#include <SDL.h>

#include "audio/constants.h"
#include "common/log.h"

namespace audio::detail {

DeviceOutput::~DeviceOutput() { close(); }

void DeviceOutput::fill(void* user, unsigned char* stream, int len) {
    auto* self = static_cast<DeviceOutput*>(user);
    // len is in bytes, and a stereo float frame is 2 × 4 = 8 bytes, so a request of 8192 bytes is
    // 1024 frames.
    const uint32_t frames = static_cast<uint32_t>(len) / 8;
    // rendered() is passed as the played count because nothing is queued beyond this buffer, so
    // the first block's slides are timed at the clock's present.
    self->mixer_->render(reinterpret_cast<float*>(stream), frames, self->mixer_->rendered(), Pull::None);
}

int DeviceOutput::open(const char* driver, uint32_t freq, uint32_t /*bufferMs*/, Mixer& mixer) {
    // A second open first releases the device and the SDL audio of the first one.
    close();
    if (SDL_AudioInit(driver) != 0) {
        common::log::error("audio.output", "no audio driver", driver ? std::string(" \"") + driver + "\"" : "", ": ",
                           SDL_GetError());
        // A named driver that fails to start reports ERROR_DRIVER; a failure with the system's
        // choice means no device at all.
        return driver ? ERROR_DRIVER : ERROR_DEVICE;
    }
    audioInit_ = true;
    mixer_ = &mixer;
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(freq ? freq : 44100);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // 1024 frames: about 23 ms at 44.1 kHz, so pause and volume act well within 100 ms.
    want.samples = 1024;
    want.callback = &DeviceOutput::fill;
    want.userdata = this;
    // ALLOW_FREQUENCY_CHANGE lets SDL open at the device's own rate; rate_ keeps have.freq, which
    // Engine::Init then copies into devRate.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        common::log::error("audio.output", "cannot open the audio device: ", SDL_GetError());
        // SDL audio is shut again, so a failed open leaves nothing started and close has nothing
        // to undo.
        SDL_AudioQuit();
        audioInit_ = false;
        return ERROR_DEVICE;
    }
    id_ = id;
    rate_ = static_cast<uint32_t>(have.freq);
    frames_ = have.samples;
    const char* d = SDL_GetCurrentAudioDriver();
    driver_ = d ? d : "";
    return ERROR_OK;
}

void DeviceOutput::close() {
    if (id_) {
        SDL_CloseAudioDevice(id_);  // waits for a callback in progress
        id_ = 0;
    }
    if (audioInit_) {
        SDL_AudioQuit();
        audioInit_ = false;
    }
}

void DeviceOutput::pause(bool paused) {
    if (id_) SDL_PauseAudioDevice(id_, paused ? 1 : 0);
}

uint64_t DeviceOutput::played() { return mixer_ ? mixer_->rendered() : 0; }

void DeviceOutput::rewrite() {
    // Nothing is held back: only the channels' effects start again from here.
    if (mixer_) mixer_->rewind(Mixer::kNow);
}

// Playback devices (iscapture 0) are listed by SDL's index; a null name becomes empty so the
// indexes stay aligned.
std::vector<std::string> DeviceOutput::deviceNames() {
    std::vector<std::string> names;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        names.emplace_back(name ? name : "");
    }
    return names;
}

}  // namespace audio::detail
