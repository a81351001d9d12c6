#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/output.h"

namespace audio::detail {

// The output library's device, pulled by a callback on its own thread. It
// holds about one callback's worth, so what was mixed is taken as heard.
class DeviceOutput final : public Output {
public:
    ~DeviceOutput() override;
    // driver: nullptr for the system's choice, "dummy" for a silent device
    // that still consumes in real time.
    int open(const char* driver, uint32_t freq, uint32_t bufferMs, Mixer& mixer) override;
    void close() override;
    void pause(bool paused) override;
    uint32_t rate() const override { return rate_; }
    uint32_t latencyMs() const override { return rate_ ? static_cast<uint32_t>(uint64_t{frames_} * 1000 / rate_) : 0; }
    size_t queueFrames() const override { return 0; }
    std::string driver() const override { return driver_; }
    uint64_t played() override;
    void rewrite() override;
    static std::vector<std::string> deviceNames();

private:
    static void fill(void* user, unsigned char* stream, int len);
    uint32_t id_ = 0;
    uint32_t rate_ = 0, frames_ = 0;
    bool audioInit_ = false;
    Mixer* mixer_ = nullptr;
    std::string driver_;
};

}  // namespace audio::detail
