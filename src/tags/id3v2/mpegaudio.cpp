#include "tags/id3v2/mpegaudio.h"

#include "tags/core/bytes.h"
#include "tags/core/filetail.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

namespace tags {

namespace {

constexpr uint16_t kBitRates[2][3][16] = {
    // MPEG-1: Layer I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    // MPEG-2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr uint32_t kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

uint32_t FrameLength(const TMPEGHeader& h, uint32_t bitRate, bool padding) {
    if (h.Layer == tmpegl1) return (12000 * bitRate / h.SampleRate + (padding ? 1 : 0)) * 4;
    // MPEG-2/2.5 Layer III frames hold half the samples; their Layer II does not.
    const uint32_t k = h.Layer == tmpegl3 && h.Version != tmpegv1 ? 72000 : 144000;
    return k * bitRate / h.SampleRate + (padding ? 1 : 0);
}

// The fields two frames of one stream share.
constexpr uint32_t kStreamMask = 0xFFFE0C00;  // sync, version, layer, sample rate

bool SameStream(uint32_t a, uint32_t b) { return (a & kStreamMask) == (b & kStreamMask); }

uint32_t HeaderAt(const uint8_t* p) { return ReadBE32(p); }

// The smallest frame this stream can have: what a believable frame count
// is measured against.
uint32_t MinimalFrameLength(const TMPEGHeader& h) {
    const int v = h.Version == tmpegv1 ? 0 : 1;
    return FrameLength(h, kBitRates[v][h.Layer - 1][1], false);
}

// Walks whole frames from `from` to `end`, reading in large blocks. A run
// of bytes that is not a frame is skipped up to the next pair of frames of
// the same stream.
struct TFrameWalk {
    int64_t Frames = 0;
    int64_t Bytes = 0;
    bool BitRateVaries = false;
};

TFrameWalk WalkFrames(TStream& s, uint32_t first, int64_t from, int64_t end, int64_t maxFrames) {
    TFrameWalk walk;
    // A short probe reads a block of about its size; a whole count reads
    // on in ever larger blocks.
    constexpr int64_t kLargestBlock = 1 << 16;
    int64_t block = maxFrames <= 64 ? 1 << 14 : 1 << 16;
    std::unique_ptr<uint8_t[]> buf;
    int64_t capacity = 0, length = 0, bufStart = 0;
    const uint32_t firstBitRate = (first >> 12) & 15;
    // Keeps [pos, pos + need) in the buffer; false past the end.
    auto have = [&](int64_t pos, int64_t need) {
        if (pos + need > end) return false;
        if (pos >= bufStart && pos + need <= bufStart + length) return true;
        if (length > 0) block = std::min(block * 2, kLargestBlock);
        const int64_t n = std::min<int64_t>(std::max(block, need), end - pos);
        if (n > capacity) buf = std::make_unique_for_overwrite<uint8_t[]>(size_t(capacity = n));
        length = 0;
        if (!ReadAt(s, pos, buf.get(), n)) return false;
        bufStart = pos;
        length = n;
        return true;
    };
    // Within one stream only the bit rate and the padding change a frame's
    // length: a table of both spares decoding every header.
    TMPEGHeader h;
    uint32_t lengths[16][2];
    for (uint32_t rate = 0; rate < 16; ++rate)
        for (uint32_t padding = 0; padding < 2; ++padding)
            lengths[rate][padding] = DecodeMPEGHeader((first & kStreamMask) | rate << 12 | padding << 9, h);
    int64_t pos = from;
    while (walk.Frames < maxFrames && have(pos, 4)) {
        const uint32_t word = HeaderAt(buf.get() + (pos - bufStart));
        const uint32_t len = SameStream(word, first) ? lengths[(word >> 12) & 15][(word >> 9) & 1] : 0;
        if (len > 0 && pos + len <= end) {
            ++walk.Frames;
            walk.Bytes += len;
            if (((word >> 12) & 15) != firstBitRate) walk.BitRateVaries = true;
            pos += len;
            continue;
        }
        if (len > 0) break;  // a frame cut short by the end of the file
        // Lost sync: look for a frame that the next one confirms.
        int64_t p = pos + 1;
        bool found = false;
        while (!found && have(p, 4)) {
            const uint8_t* b = buf.get() + (p - bufStart);
            if (b[0] == 0xFF && SameStream(HeaderAt(b), first)) {
                const uint32_t l = DecodeMPEGHeader(HeaderAt(b), h);
                if (l > 0 && have(p, l + 4)) {
                    const uint32_t next = HeaderAt(buf.get() + (p - bufStart) + l);
                    found = SameStream(next, first) && DecodeMPEGHeader(next, h) > 0;
                }
                // have() may have moved the buffer: go on from p either way.
            }
            if (!found) ++p;
        }
        if (!found) break;
        pos = p;
    }
    return walk;
}

}  // namespace

uint32_t DecodeMPEGHeader(uint32_t header, TMPEGHeader& out) {
    if ((header & 0xFFE00000) != 0xFFE00000) return 0;
    static constexpr TMPEGVersion versions[4] = {tmpegv25, tmpegvUnknown, tmpegv2, tmpegv1};
    static constexpr TMPEGLayer layers[4] = {tmpeglUnknown, tmpegl3, tmpegl2, tmpegl1};
    static constexpr TMPEGChannelMode modes[4] = {tmpegcmStereo, tmpegcmJointStereo, tmpegcmDualChannel, tmpegcmMono};
    static constexpr TMPEGModeExtension extensions[4] = {tmpegmeNone, tmpegmeIntensity, tmpegmeMS, tmpegmeIntensityMS};
    static constexpr TMPEGEmphasis emphases[4] = {tmpegeNo, tmpege5015, tmpegeUnknown, tmpegeCCITJ17};
    out.Header = header;
    out.Version = versions[(header >> 19) & 3];
    out.Layer = layers[(header >> 17) & 3];
    out.CRC = !((header >> 16) & 1);
    const uint32_t rateIndex = (header >> 10) & 3;
    const uint32_t bitIndex = (header >> 12) & 15;
    out.SampleRate = 0;
    out.BitRate = 0;
    if (out.Version != tmpegvUnknown && rateIndex != 3)
        out.SampleRate = kSampleRates[out.Version == tmpegv1 ? 0 : out.Version == tmpegv2 ? 1 : 2][rateIndex];
    if (out.Version != tmpegvUnknown && out.Layer != tmpeglUnknown)
        out.BitRate = bitIndex == 0 ? 0xFFFF : kBitRates[out.Version == tmpegv1 ? 0 : 1][out.Layer - 1][bitIndex];
    out.Padding = (header >> 9) & 1;
    out._Private = (header >> 8) & 1;
    out.ChannelMode = modes[(header >> 6) & 3];
    out.ModeExtension = extensions[(header >> 4) & 3];
    out.Copyrighted = (header >> 3) & 1;
    out.Original = (header >> 2) & 1;
    out.Emphasis = emphases[header & 3];
    // Free format (0xFFFF) has no length a header can give: refused.
    if (out.SampleRate == 0 || out.BitRate == 0 || out.BitRate == 0xFFFF) {
        out.FrameSize = 0;
        return 0;
    }
    out.FrameSize = FrameLength(out, out.BitRate, out.Padding);
    return out.FrameSize;
}

uint32_t MPEGSamplesPerFrame(const TMPEGHeader& h) {
    switch (h.Layer) {
    case tmpegl1: return 384;
    case tmpegl2: return 1152;
    case tmpegl3: return h.Version == tmpegv1 ? 1152 : h.Version == tmpegvUnknown ? 0 : 576;
    default: return 0;
    }
}

bool FindFirstMPEGFrame(TStream& stream, int64_t from, int64_t searchLength, TMPEGHeader& out) {
    // The window plus room for the longest frame and the header after it.
    constexpr int64_t kLongestFrame = 2881 + 4;
    const int64_t size = stream.Size();
    if (from < 0 || from >= size) return false;
    const int64_t n = std::min<int64_t>(searchLength + 1 + kLongestFrame, size - from);
    if (n < 4) return false;
    const auto buf = std::make_unique_for_overwrite<uint8_t[]>(size_t(n));
    if (!ReadAt(stream, from, buf.get(), n)) return false;
    TMPEGHeader h, next;
    const int64_t last = std::min(n - 4, searchLength);
    for (int64_t i = 0; i <= last; ++i) {
        const void* sync = std::memchr(&buf[size_t(i)], 0xFF, size_t(last - i + 1));
        if (!sync) break;
        i = static_cast<const uint8_t*>(sync) - buf.get();
        const uint32_t word = HeaderAt(&buf[size_t(i)]);
        const uint32_t len = DecodeMPEGHeader(word, h);
        if (len == 0 || i + len + 4 > n) continue;
        const uint32_t follower = HeaderAt(&buf[size_t(i + len)]);
        if (!SameStream(word, follower) || DecodeMPEGHeader(follower, next) == 0) continue;
        out = {};
        DecodeMPEGHeader(word, out);
        out.Position = from + i;
        return true;
    }
    return false;
}

TMPEGStreamInfo ReadMPEGStream(TStream& stream, TMPEGHeader& info, int64_t audioEnd) {
    TMPEGStreamInfo result;
    const int64_t audioBytes = audioEnd - info.Position;
    const uint32_t spf = MPEGSamplesPerFrame(info);
    if (audioBytes <= 0 || spf == 0 || info.SampleRate == 0) return result;

    // The first frame is all a VBR header can occupy.
    std::string frame;
    const int64_t frameBytes = std::min<int64_t>(info.FrameSize, audioBytes);
    if (!stream.SetPosition(info.Position) || !stream.ReadBytes(frame, frameBytes)) return result;
    const auto* f = reinterpret_cast<const uint8_t*>(frame.data());
    const size_t flen = frame.size();
    const bool mono = info.ChannelMode == tmpegcmMono;
    const size_t side = info.Version == tmpegv1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    size_t x = 4 + side;
    bool haveCount = false;
    int64_t count = 0;
    if (x + 8 <= flen && (std::memcmp(f + x, "Xing", 4) == 0 || std::memcmp(f + x, "Info", 4) == 0)) {
        if (f[x] == 'X') info.HasXing = info.VBR = true;
        else info.HasInfo = true;
        const uint32_t flags = ReadBE32(f + x + 4);
        x += 8;
        if ((flags & 1) && x + 4 <= flen) count = ReadBE32(f + x), x += 4, haveCount = true;
        if ((flags & 2) && x + 4 <= flen) info.Bytes = ReadBE32(f + x), x += 4;
        if (flags & 4) x += 100;
        if ((flags & 8) && x + 4 <= flen) info.Quality = ReadBE32(f + x), x += 4;
        if (x + 36 <= flen) {
            const uint8_t* l = f + x;
            info.EncoderShortVersionString.assign(reinterpret_cast<const char*>(l), 9);
            info.InfoTagRevision = l[9] >> 4;
            info.VBRMethod = l[9] & 15;
            info.LowpassFilterValue = uint32_t(l[10]) * 100;
            uint32_t peak = ReadBE32(l + 11);
            std::memcpy(&info.PeakSignalSmplitude, &peak, 4);
            info.RadioReplayGain = ReadBE16(l + 15);
            info.AudiophileReplayGain = ReadBE16(l + 17);
            info.EncodingFlags = l[19] >> 4;
            info.ATHType = l[19] & 15;
            info.ABROrMinimalBitrate = l[20];
            const uint32_t dp = ReadBE24(l + 21);
            // Only an encoder that names itself wrote the delay and padding.
            const bool named = std::isalpha(l[0]) != 0;
            info.EncoderDelay = named ? dp >> 12 : 0;
            info.EncoderPadding = named ? dp & 0xFFF : 0;
            info.Misc = l[24];
            info.MP3Gain = l[25];
            info.PresetAndSurroundInfo = ReadBE16(l + 26);
            info.MusicLength = ReadBE32(l + 28);
            info.MusicCRC = ReadBE16(l + 32);
            info.CRC16OfInfoTag = ReadBE16(l + 34);
        }
    } else if (36 + 26 <= flen && std::memcmp(f + 36, "VBRI", 4) == 0) {
        const uint8_t* v = f + 36;
        // The seek table must lie inside the stream, or the header is not
        // what it claims to be.
        const uint64_t entries = ReadBE16(v + 18), entrySize = ReadBE16(v + 22);
        if (info.Position + 36 + 26 + int64_t(entries * entrySize) <= audioEnd) {
            info.HasVBRI = info.VBR = true;
            info.Quality = ReadBE16(v + 8);
            info.Bytes = ReadBE32(v + 10);
            count = ReadBE32(v + 14);
            haveCount = true;
        }
    }

    // A count no stream of this size can hold (0, 2^32 - 1, a header copied
    // from a longer file) is not believed.
    const uint32_t minimal = MinimalFrameLength(info);
    if (haveCount && (count <= 0 || count > audioBytes / std::max<uint32_t>(minimal, 1) + 1)) haveCount = false;

    const bool headerFrame = info.HasXing || info.HasInfo || info.HasVBRI;
    if (!haveCount) {
        const int64_t audioStart = info.Position + (headerFrame ? info.FrameSize : 0);
        // A steady bit rate at the start and in the middle means a CBR
        // stream, whose length the file size gives; otherwise count.
        bool varies = WalkFrames(stream, info.Header, audioStart, audioEnd, 64).BitRateVaries;
        if (!varies) {
            TMPEGHeader middle;
            const int64_t mid = audioStart + (audioEnd - audioStart) / 2;
            if (FindFirstMPEGFrame(stream, mid, 4096, middle) && SameStream(middle.Header, info.Header))
                varies = WalkFrames(stream, info.Header, middle.Position, audioEnd, 16).BitRateVaries ||
                         middle.BitRate != info.BitRate;
        }
        if (varies) {
            count = WalkFrames(stream, info.Header, audioStart, audioEnd, INT64_MAX).Frames;
            haveCount = count > 0;
            info.VBR = true;
        }
        info.EncoderDelay = info.EncoderPadding = 0;
    }

    if (haveCount) {
        info.FrameCount = count;
        const int64_t total = count * int64_t(spf);
        const int64_t trimmed = int64_t(info.EncoderDelay) + info.EncoderPadding;
        result.SampleCount = trimmed < total ? total - trimmed : total;
        result.PlayTime = double(result.SampleCount) / info.SampleRate;
    } else {
        info.FrameCount = 0;
        result.PlayTime = double(audioBytes) * 8 / (double(info.BitRate) * 1000);
    }
    if (info.VBR && result.PlayTime > 0)
        result.BitRate = uint32_t(std::floor(double(audioBytes) / (result.PlayTime * 125) + 0.5));
    else result.BitRate = info.BitRate;
    return result;
}

}  // namespace tags
