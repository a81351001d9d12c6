// The WavPack, Musepack and Monkey's Audio header readers as the facade's
// stream-property readers.
#include "tags/facade/formatfactory.h"

#include "tags/core/rates.h"
#include "tags/properties/streamreaders.h"

#include <algorithm>
#include <cmath>

namespace tags {

namespace {

// Clamps a 64-bit tag size into the 32-bit size the header readers take: a negative size becomes 0
// and anything beyond UINT32_MAX becomes UINT32_MAX, e.g. -5 → 0 and 5,000,000,000 →
// 4,294,967,295.
uint32_t Size32(int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, UINT32_MAX)); }

// The WavPack reader takes only the size of what trails the stream; the leading size the facade
// passes is ignored.
class TWavPackReader final : public TStreamPropertiesReader {
public:
    bool LoadFromFile(const std::string& fileName, int64_t, int64_t trailing) override {
        return R.LoadFromFile(fileName, Size32(trailing));
    }
    bool LoadFromStream(TStream& stream, int64_t, int64_t trailing) override {
        return R.LoadFromStream(stream, Size32(trailing));
    }
    bool Valid() const override { return R.FValid; }
    TAudioAttributes AudioAttributes() const override {
        TAudioAttributes a;
        a.Channels = uint16_t(R.FChannels);
        a.SamplesPerSec = R.FSampleRate;
        a.BitsPerSample = uint16_t(R.FBits);
        a.PlayTime = R.FDuration;
        a.SampleCount = R.FSamples;
        // Rounds half up before converting: a bitrate of 191.5 gives floor(192.0) = 192, and 191.4
        // gives 191.
        a.BitRate = RoundedUInt32(std::floor(R.FBitrate + 0.5));
        return a;
    }
    TWAVPackfile R;
};

// Musepack and Monkey's Audio take the sizes of the tags before and after them.
template <class Reader>
class TLeadingTrailingReader : public TStreamPropertiesReader {
public:
    bool LoadFromFile(const std::string& fileName, int64_t leading, int64_t trailing) override {
        return R.LoadFromFile(fileName, Size32(leading), Size32(trailing));
    }
    bool LoadFromStream(TStream& stream, int64_t leading, int64_t trailing) override {
        return R.LoadFromStream(stream, Size32(leading), Size32(trailing));
    }
    bool Valid() const override { return R.FValid; }

protected:
    Reader R;
};

class TMusepackReader final : public TLeadingTrailingReader<TMPEGplus> {
public:
    TAudioAttributes AudioAttributes() const override {
        TAudioAttributes a;
        // SV8 streams carry a channel count; older ones only a channel mode ID, where any non-zero
        // mode is taken as stereo (2) and zero gives 0 channels.
        a.Channels = R.FSV8 ? R.FChannelCount : R.FChannelModeID != 0 ? 2 : 0;
        a.SamplesPerSec = R.FSampleRate;
        a.PlayTime = R.Duration();
        // Pre-SV8 streams store no sample count, so it is derived as frames × 1152, e.g. 1000
        // frames → 1,152,000 samples; the count is widened to 64 bits before multiplying.
        a.SampleCount = R.FSV8 ? R.FSampleCount : int64_t(R.FFrameCount) * 1152;
        a.BitRate = R.BitRate();
        return a;
    }
};

class TMonkeyReader final : public TLeadingTrailingReader<TMonkey> {
public:
    TAudioAttributes AudioAttributes() const override {
        TAudioAttributes a;
        a.Channels = uint16_t(R.FChannels);
        a.SamplesPerSec = R.FSampleRate;
        a.BitsPerSample = uint16_t(R.FBits);
        a.PlayTime = R.FDuration;
        a.SampleCount = R.FTotalSamples;
        // Truncated, not rounded as in the WavPack reader: 191.9 gives 191.
        a.BitRate = RoundedUInt32(std::trunc(R.FBitrate));
        return a;
    }
};

}  // namespace

// Null for any kind outside the three; LoadStreamProperties skips a kind whose reader is null.
std::unique_ptr<TStreamPropertiesReader> CreateStreamPropertiesReader(TStreamPropertiesKind kind) {
    switch (kind) {
    case spkWavPack: return std::make_unique<TWavPackReader>();
    case spkMusepack: return std::make_unique<TMusepackReader>();
    case spkMonkey: return std::make_unique<TMonkeyReader>();
    }
    return nullptr;
}

}  // namespace tags
