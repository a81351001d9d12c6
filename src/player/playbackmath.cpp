/*
 * Pure helpers that turn times, sizes and pointer positions into what the transport shows or sets;
 * each one guards against zero, negative or non-finite input instead of failing.
 */
#include "player/playbackmath.h"

#include <cmath>
#include <cstdio>

namespace player {

std::string ClockText(double seconds) {
    // Truncates to whole seconds: 3725.9 gives "01:02:05", and 90000 gives "01:00:00" because the
    // hours wrap.
    int64_t s = seconds > 0 && std::isfinite(seconds) ? static_cast<int64_t>(seconds) : 0;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600 % 24), static_cast<int>(s / 60 % 60),
                  static_cast<int>(s % 60));
    return buf;
}

int SeekBarPosition(int64_t posMs, int64_t lenMs, int max) {
    if (lenMs <= 0 || posMs <= 0) return 0;
    // No clamping: 30000 of 120000 on a bar of 1000 gives 250, and a position past the length
    // gives more than max.
    return static_cast<int>(posMs * max / lenMs);
}

int AverageKbps(int64_t fileBytes, double seconds) {
    if (fileBytes <= 0 || !(seconds > 0) || !std::isfinite(seconds)) return 0;
    // 125 bytes per second make one kbps: 4,000,000 bytes over 240 s gives 133.3, rounded to 133.
    return static_cast<int>(static_cast<double>(fileBytes) / (seconds * 125) + 0.5);
}

std::string SampleRateText(double hz) {
    if (!(hz > 0) || !std::isfinite(hz)) return "0";
    // "%g" with enough digits is the shortest exact form of a rate that was an integer.
    char buf[32];
    // Rounded to whole hertz before dividing, so 44100.4 still gives "44.1".
    std::snprintf(buf, sizeof buf, "%.10g", std::round(hz) / 1000);
    return buf;
}

std::optional<int> TrackBarClickPosition(int max, int width, int x) {
    if (width <= 28) return std::nullopt;
    // The track runs from x = 14 to width - 14: with max 100 and width 128, x 64 gives 100 / 100 *
    // 50 = 50. A click in the margins gives a value below 0 or above max.
    return static_cast<int>(std::lround(static_cast<double>(max) / (width - 28) * (x - 14)));
}

std::optional<int> TrackBarClickPositionNoMargin(int min, int max, int width, int x) {
    if (width <= 0) return std::nullopt;
    // With min -100, max 100 and width 200, x 50 gives 50 + -100 = -50.
    return static_cast<int>(std::lround(static_cast<double>(x) * (max - min) / width)) + min;
}

// Integer division: a delta of 60 moves nothing, and -120 moves one step down.
int TrackBarWheelPosition(int position, int wheelDelta) { return position + wheelDelta / 120; }

uint64_t TrackBytes(double seconds, uint32_t rate, uint32_t chans) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
    // 1.5 s at 44100 Hz in stereo: 66150 frames × 2 channels × 4 bytes = 529200 bytes.
    return static_cast<uint64_t>(std::llround(seconds * rate)) * chans * sizeof(float);
}

}  // namespace player
