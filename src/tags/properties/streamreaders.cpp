/*
 * Reads the stream properties of WavPack, Musepack (SV4 to SV8) and Monkey's Audio files from
 * their headers. For each class, LoadFromFile opens the path and hands the stream to
 * LoadFromStream. LoadFromStream calls Reset(), reads the header at the given offset and stores
 * sample rate, channels, sample or frame counts, duration and bit rate in fields. The accessor
 * methods then derive names, ratios and corruption checks from those fields, so they only mean
 * something after a load. Tag sizes passed in are subtracted from the stream size, so bit rates
 * count audio bytes only.
 */
#include "tags/properties/streamreaders.h"

#include "tags/core/bytes.h"
#include "tags/core/rates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tags {

namespace {

// Nearest integer, halves to even.
double RoundEven(double v) { return std::nearbyint(v); }

// A negative Size() becomes 0, so the size comparisons and subtractions below start from a
// non-negative file size.
int64_t StreamSize(TStream& s) { return std::max<int64_t>(s.Size(), 0); }

}  // namespace

// --- WavPack -------------------------------------------------------------

bool TWAVPackfile::LoadFromFile(const std::string& FileName, uint32_t TagSize) {
    auto file = TFileStream::Open(FileName, TFileMode::fmOpenRead);
    // Reset() runs on this path too, so a failed open leaves no values from an earlier load.
    if (!file) {
        Reset();
        return false;
    }
    return LoadFromStream(*file, TagSize);
}

bool TWAVPackfile::LoadFromStream(TStream& Stream, uint32_t TagSize) {
    Reset();
    // FTagSize is set after Reset() because both readers subtract it from FFileSize when computing
    // the bit rate.
    FTagSize = TagSize;
    FFileSize = StreamSize(Stream);
    char marker[4];
    const bool got = Stream.ReadBuffer(marker, 4);
    // The stream is rewound before `got` is checked, because both readers start from offset 0 and
    // re-read the marker themselves.
    if (!Stream.SetPosition(0) || !got) return false;
    if (std::memcmp(marker, "RIFF", 4) == 0) return _ReadV3(Stream);
    if (std::memcmp(marker, "wvpk", 4) == 0) return _ReadV4(Stream);
    return false;
}

bool TWAVPackfile::_ReadV4(TStream& f) {
    uint8_t h[32];
    if (!f.ReadBuffer(h, 32) || std::memcmp(h, "wvpk", 4) != 0) return false;
    static constexpr uint32_t rates[15] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                           32000, 44100, 48000, 64000, 88200, 96000, 192000};
    // Flag bits used below: bits 0-1 hold bytes per sample minus one (value 1 gives 16 bits), bit
    // 2 means mono, bit 3 means hybrid, and bits 23-27 hold the rate index.
    const uint32_t flags = ReadLE32(h + 24);
    FValid = true;
    FVersion = ReadLE16(h + 8) / 256;
    FChannels = (flags & 4) ? 1 : 2;
    FBits = ((flags & 3) + 1) * 8;
    const uint32_t total = ReadLE32(h + 12);
    // All ones: the writer did not know the length (a piped encode).
    FSamples = total == 0xFFFFFFFF ? 0 : total;
    FBSamples = ReadLE32(h + 20);
    const uint32_t rateIndex = (flags >> 23) & 0x1F;
    // Index 9 gives 44100. Indices 15 to 31 are outside the table and also fall back to 44100, so
    // FSampleRate is never 0 here.
    FSampleRate = rateIndex > 14 ? 44100 : rates[rateIndex];
    FEncoder = (flags & 8) ? "hybrid lossy" : "lossless";
    FDuration = double(FSamples) / FSampleRate;
    // The result is in kbit/s. For example, 5,000,000 bytes with no tag over 10 s gives 5,000,000
    // × 8 / 10 / 1000 = 4000.
    if (FDuration > 0) FBitrate = double(FFileSize - FTagSize) * 8 / (double(FSamples) / FSampleRate) / 1000;

    std::string block;
    // Up to 4096 bytes after the block header are searched for the pair 0x65 0x02. The byte after
    // the first match picks the mode suffix. Unknown mode bytes add nothing, but they still end
    // the search.
    f.ReadBytes(block, 4096);
    const auto* b = reinterpret_cast<const uint8_t*>(block.data());
    for (size_t i = 0; i + 2 < block.size() && i < 4094; ++i) {
        if (b[i] != 0x65 || b[i + 1] != 0x02) continue;
        switch (b[i + 2]) {
        case 8: FEncoder += " (high)"; break;
        case 0: FEncoder += " (normal)"; break;
        case 2: FEncoder += " (fast)"; break;
        case 6: FEncoder += " (very fast)"; break;
        default: break;
        }
        break;
    }
    return true;
}

bool TWAVPackfile::_ReadV3(TStream& f) {
    uint8_t riff[12];
    if (!f.ReadBuffer(riff, 12) || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
    bool haveFmt = false, found = false;
    // Walks RIFF chunks in order. Only "fmt " followed later by "data" is accepted; any other
    // chunk, a zero size or a short read ends the walk.
    while (f.Position() < FFileSize) {
        uint8_t c[8];
        if (!f.ReadBuffer(c, 8)) break;
        const uint32_t size = ReadLE32(c + 4);
        if (size == 0) break;
        const int64_t data = f.Position();
        if (std::memcmp(c, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < 16 || !f.ReadBuffer(fmt, 16)) break;
            FValid = haveFmt = found = true;
            FFormatTag = ReadLE16(fmt);
            FChannels = ReadLE16(fmt + 2);
            FSampleRate = ReadLE32(fmt + 4);
            FBits = ReadLE16(fmt + 14);
            // The fmt byte rate is turned into kbit/s by dividing by 125. For example, 176,400
            // bytes/s gives 1411.2.
            FBitrate = double(ReadLE32(fmt + 8)) / 125;
            if (!f.SetPosition(data + size)) break;
        } else if (std::memcmp(c, "data", 4) == 0 && haveFmt) {
            uint8_t w[36];
            if (f.ReadBuffer(w, 36) && std::memcmp(w, "wvpk", 4) == 0) {
                FValid = found = true;
                FVersion = ReadLE16(w + 8);
                const uint32_t bits = ReadLE16(w + 10), fl = ReadLE16(w + 12);
                // Bit 0 of the old WavPack flags marks mono: 1 channel when set, otherwise 2.
                FChannels = 2 - (fl & 1);
                FSamples = ReadLE32(w + 16);
                if (bits > 0 && (fl & 0x400)) {
                    FEncoder = std::string("hybrid") + ((fl & 0x80) ? " lossless" : " lossy");
                    if (fl & 0x8000) FEncoder += " (high)";
                } else if (bits > 0 && !(fl & 0x12)) {
                    FEncoder = std::to_string(bits + 3) + "-bit lossy";
                } else if (bits > 0) {
                    FEncoder = std::to_string(bits + 3) + "-bit lossy" + ((fl & 0x10) ? " high" : " fast");
                } else if (!(fl & 0x10)) {
                    FEncoder = "lossless (fast mode)";
                } else {
                    FEncoder = (fl & 0x8000) ? "lossless (high mode)" : "lossless";
                }
                if (FSampleRate == 0) FSampleRate = 44100;
                FDuration = double(FSamples) / FSampleRate;
                if (FDuration > 0)
                    FBitrate = double(FFileSize - FTagSize - int64_t(ReadLE32(w + 4))) * 8 / (FDuration * 1000);
            }
            // The walk ends at the first data chunk whether or not it starts with "wvpk". The
            // return value is then true if the fmt chunk alone was read.
            break;
        } else {
            break;
        }
    }
    return found;
}

std::string TWAVPackfile::ChannelMode() const {
    // Any count other than 1 or 2, including 0, is named "Surround".
    return FChannels == 1 ? "Mono" : FChannels == 2 ? "Stereo" : "Surround";
}

double TWAVPackfile::Ratio() const {
    if (!FValid) return 0;
    // The file size as a percentage of an uncompressed PCM WAV (sample bytes plus a 44-byte
    // header). For example, stereo 16-bit with 441,000 samples gives 1,764,044 bytes, so an
    // 882,022-byte file is 50.
    return double(FFileSize) / (double(FChannels) * FBits / 8 * double(FSamples) + 44) * 100;
}

// --- Musepack ------------------------------------------------------------

namespace {

// Seven bits a byte, most significant group first; false when the stream
// ends inside the number or it runs past 64 bits.
bool ReadVarLen(TStream& s, uint64_t& value) {
    // For example, bytes 0x81 0x00 give 1 << 7 | 0 = 128. A tenth byte that still has its high bit
    // set makes the read fail.
    value = 0;
    for (int i = 0; i < 10; ++i) {
        uint8_t b;
        if (!s.ReadBuffer(&b, 1)) return false;
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

// The frames the audio packets of an SV8 stream in [pos, end) can hold:
// each packet at most 4^blockPower of them, and each frame after the first
// of a packet takes at least one bit of it.
int64_t SV8FrameCapacity(TStream& s, int64_t pos, int64_t end, int blockPower) {
    // The frame limit for one packet: blockPower 3 gives 4^3 = 64.
    const int64_t perPacket = int64_t(1) << (2 * blockPower);
    int64_t frames = 0;
    // Three bytes are the smallest packet: a two-byte key and a one-byte size.
    while (pos + 3 <= end) {
        char key[2];
        uint64_t size;
        if (!s.SetPosition(pos) || !s.ReadBuffer(key, 2) || !ReadVarLen(s, size)) break;
        // The size counts the key and itself.
        const int64_t header = s.Position() - pos;
        // A size smaller than its own key-and-size header, or one that runs past `end`, stops the
        // count with what has been gathered so far.
        if (size < uint64_t(header) || size > uint64_t(end - pos)) break;
        // For example, a 1-byte payload with blockPower 3 counts min(64, 1 × 8 + 1) = 9 frames.
        // "SE" marks the end of the stream, so nothing after it is counted.
        if (std::memcmp(key, "AP", 2) == 0) frames += std::min(perPacket, (int64_t(size) - header) * 8 + 1);
        else if (std::memcmp(key, "SE", 2) == 0) break;
        pos += int64_t(size);
    }
    return frames;
}

// Musepack of this bit rate or more is believed without a look at its
// packets; most music takes several times as much.
constexpr double kBelievedBitsPerSecond = 32000;

}  // namespace

bool TMPEGplus::LoadFromFile(const std::string& FileName, uint32_t ID3v2Size, uint32_t RestTagsTotalSize) {
    auto file = TFileStream::Open(FileName, TFileMode::fmOpenRead);
    if (!file) {
        Reset();
        return false;
    }
    return LoadFromStream(*file, ID3v2Size, RestTagsTotalSize);
}

bool TMPEGplus::LoadFromStream(TStream& Stream, uint32_t ID3v2Size, uint32_t RestTagsTotalSize) {
    Reset();
    FTagsSize = ID3v2Size + RestTagsTotalSize;
    const int64_t size = StreamSize(Stream);
    uint8_t id[6];
    if (!Stream.SetPosition(ID3v2Size) || !Stream.ReadBuffer(id, 6)) return false;
    if (std::memcmp(id, "MPCKSH", 6) == 0) {
        FSV8 = true;
        uint64_t packetSize, count, silence;
        uint8_t crc[4], b[2];
        // Reads the SH packet that follows "MPCK": its size, a 4-byte CRC, the stream version, the
        // sample count, the silence count and two format bytes.
        if (!ReadVarLen(Stream, packetSize) || !Stream.ReadBuffer(crc, 4) || !Stream.ReadBuffer(&FStreamVersion, 1) ||
            !ReadVarLen(Stream, count) || !ReadVarLen(Stream, silence) || !Stream.ReadBuffer(b, 2))
            return false;
        FSampleCount = int64_t(std::min<uint64_t>(count, INT64_MAX));
        static constexpr uint32_t rates[8] = {44100, 48000, 37800, 32000, 0, 0, 0, 0};
        // The top three bits of b[0] index the rate table; indices 4 to 7 give 0. In b[1], the
        // high nibble plus one is the channel count and the low three bits are the block power.
        FSampleRate = rates[b[0] >> 5];
        FChannelCount = uint8_t((b[1] >> 4) + 1);
        FFileSize = size;
        // A count the audio packets cannot hold (a damaged or crafted header)
        // gives way to what they can.
        const int64_t audioEnd = size - RestTagsTotalSize;
        const double audioBits = double(std::max<int64_t>(audioEnd - ID3v2Size, 0)) * 8;
        // For example, 100,000 audio bytes hold 800,000 bits. A count of 44,100,000 samples at
        // 44100 Hz claims 1000 s, which needs 32,000,000 bits, so the packets are counted instead.
        // The count starts at +4 to skip "MPCK".
        if (FSampleRate == 0 || audioBits < double(FSampleCount) / FSampleRate * kBelievedBitsPerSecond) {
            const int64_t frames = SV8FrameCapacity(Stream, int64_t(ID3v2Size) + 4, audioEnd, b[1] & 7);
            FSampleCount = std::min(FSampleCount, frames * 1152);
        }
        FValid = true;
        return true;
    }
    uint8_t h[32];
    if (!Stream.SetPosition(ID3v2Size) || !Stream.ReadBuffer(h, 32)) return false;
    const uint32_t w0 = ReadLE32(h), w1 = ReadLE32(h + 4);
    uint8_t version = 0;
    if (w0 == 0x072B504D) version = 7;
    else if (w0 == 0x172B504D) version = 71;
    else {
        // Headers that are neither SV7 nor SV7.1 take their version from bits 1-4 of byte 1. Any
        // other value leaves version 0.
        switch ((h[1] >> 1) & 15) {
        case 3: version = 4; break;
        case 7: version = 5; break;
        case 11: version = 6; break;
        default: break;
        }
    }
    // An unknown version, or an empty stream, returns true with FValid still false.
    if (size <= 0 || version == 0) return true;
    static constexpr uint32_t rates[4] = {44100, 48000, 37800, 32000};
    FValid = true;
    FSampleRate = rates[h[10] & 3];
    if (version == 7 || version == 71) FChannelModeID = (h[11] & 0x7F) >= 0x40 ? 2 : 1;
    else FChannelModeID = (h[2] & 0x7F) == 0 ? 1 : 2;
    FFileSize = size;
    // In SV4 headers the frame count is the upper 16 bits of the second word.
    FFrameCount = version == 4 ? w1 >> 16 : w1;
    // Every frame starts with its 20-bit length: no more frames than that.
    const int64_t audioBits = std::max<int64_t>(size - int64_t(ID3v2Size) - RestTagsTotalSize, 0) * 8;
    // For example, 1000 audio bytes are 8000 bits, which allow at most 8000 / 20 + 1 = 401 frames.
    FFrameCount = uint32_t(std::min<int64_t>(FFrameCount, audioBits / 20 + 1));
    // Only SV4 and SV5 store a bit rate, in the top nine bits of the first word. For the other
    // versions, BitRate() computes one from the size.
    FBitRate = version == 4 || version == 5 ? uint16_t(w0 >> 23) : 0;
    FStreamVersion = version;
    if (version == 7 || version == 71) {
        // Maps the 4-bit profile field to an index into the names used by Profile().
        static constexpr uint8_t profiles[16] = {0, 12, 0, 0, 0, 9, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8};
        FProfileID = profiles[h[10] >> 4];
    }
    // Formats the encoder version byte. 110 gives "1.1 Release", 116 gives "1.16 Beta", 115 gives
    // "1.15 --Alpha--", and 0 gives an empty string.
    const unsigned v = h[27];
    char text[32];
    if (v == 0) text[0] = '\0';
    else if (v % 10 == 0) std::snprintf(text, sizeof text, "%u.%u Release", v / 100, (v / 10) % 10);
    else if (v % 2 == 0) std::snprintf(text, sizeof text, "%u.%.2u Beta", v / 100, v % 100);
    else std::snprintf(text, sizeof text, "%u.%.2u --Alpha--", v / 100, v % 100);
    FEncoder = text;
    // A header with neither a profile nor an encoder version is not treated as valid.
    if (FProfileID == 0 && FEncoder.empty()) FValid = false;
    return true;
}

double TMPEGplus::Duration() const {
    if (FSV8) return FSampleRate == 0 ? 0 : double(FSampleCount) / FSampleRate;
    // Streams before SV8 have 1152 samples per frame.
    return FSampleRate == 0 ? 0 : double(FFrameCount) * 1152 / FSampleRate;
}

uint32_t TMPEGplus::BitRate() const {
    if (FSV8) {
        const double d = Duration();
        // Audio bytes divided by seconds × 125 gives kbit/s.
        return d > 0 ? RoundedUInt32(double(FFileSize - FTagsSize) / (d * 125) + 0.5) : 0;
    }
    if (FBitRate != 0) return FBitRate;
    if (FFrameCount == 0) return 0;
    // For example, 44100 Hz with 1,000,000 audio bytes in 1000 frames gives 44.1 × 8,000,000 /
    // 1000 / 1152 = 306.25.
    return RoundedUInt32(double(FSampleRate) / 1000 * double(FFileSize - FTagsSize) * 8 / FFrameCount / 1152);
}

std::string TMPEGplus::ChannelMode() const {
    if (FSV8) return "";
    static const char* const names[] = {"Unknown", "Stereo", "Joint Stereo"};
    return FChannelModeID < 3 ? names[FChannelModeID] : "";
}

std::string TMPEGplus::Profile() const {
    if (FSV8) return "";
    static const char* const names[] = {"Unknown",     "Thumb",     "Radio",       "Standard",     "Xtreme",
                                        "Insane",      "BrainDead", "--quality 9", "--quality 10", "--quality 0",
                                        "--quality 1", "Telephone", "Experimental"};
    return FProfileID < 13 ? names[FProfileID] : "";
}

std::string TMPEGplus::StreamVersionString() const {
    switch (FStreamVersion) {
    case 4: return "4.0";
    case 5: return "5.0";
    case 6: return "6.0";
    case 7: return "7.0";
    case 71: return "7.1";
    default: return std::to_string(FStreamVersion);
    }
}

bool TMPEGplus::Corrupted() const {
    if (!FValid || FSV8) return false;
    const uint32_t b = BitRate();
    // Before SV8, a bit rate outside 3 to 480 kbit/s marks the stream as corrupted. SV8 streams
    // are never flagged.
    return b <= 2 || b > 480;
}

double TMPEGplus::Ratio() const {
    if (!FValid || (FChannelModeID != 1 && FChannelModeID != 2)) return 0;
    // The same percentage as WavPack's Ratio, but with the uncompressed size fixed at 16-bit
    // stereo: 1152 × 4 bytes per frame.
    return double(FFileSize) / (double(FFrameCount) * 1152 * 4 + 44) * 100;
}

// --- Monkey's Audio ------------------------------------------------------

bool TMonkey::LoadFromFile(const std::string& FileName, uint32_t ID3v2Size, uint32_t RestTagsTotalSize) {
    auto file = TFileStream::Open(FileName, TFileMode::fmOpenRead);
    if (!file) {
        Reset();
        return false;
    }
    return LoadFromStream(*file, ID3v2Size, RestTagsTotalSize);
}

bool TMonkey::LoadFromStream(TStream& Stream, uint32_t ID3v2Size, uint32_t RestTagsTotalSize) {
    Reset();
    FFileSize = StreamSize(Stream);
    uint8_t id[6];
    if (!Stream.SetPosition(ID3v2Size) || !Stream.ReadBuffer(id, 6) || std::memcmp(id, "MAC ", 4) != 0) return false;
    // The version is stored times 1000. For example, 3990 is shown as "3.99".
    FVersion = ReadLE16(id + 4);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", FVersion / 1000.0);
    FVersionStr = text;
    uint32_t totalFrames = 0, finalBlocks = 0, blocksPerFrame = 0;
    if (FVersion < 3980) {
        uint8_t h[30];
        if (!Stream.ReadBuffer(h, 30)) return false;
        FCompressionMode = ReadLE16(h);
        FFormatFlags = ReadLE16(h + 2);
        FChannels = ReadLE16(h + 4);
        FSampleRate = ReadLE32(h + 6);
        totalFrames = ReadLE32(h + 18);
        finalBlocks = ReadLE32(h + 22);
        FBits = (FFormatFlags & 1) ? 8 : (FFormatFlags & 8) ? 24 : 16;
        FHasSeekElements = FFormatFlags & 4;
        FWavNotStored = FFormatFlags & 0x10;
        FHasPeakLevel = FFormatFlags & 0x20;
        if (FHasPeakLevel) {
            FPeakLevel = ReadLE32(h + 26);
            FPeakLevelRatio = double(FPeakLevel) / std::ldexp(1.0, int(FBits)) / 2 * 100;
        }
        // Before 3.98 the frame length is not stored, so it is chosen by version and, between 3.80
        // and 3.90, by compression mode 4000.
        if (FVersion >= 3950) blocksPerFrame = 294912;
        else if (FVersion >= 3900 || (FVersion >= 3800 && FCompressionMode == 4000)) blocksPerFrame = 73728;
        else blocksPerFrame = 9216;
    } else {
        uint8_t d[46], h[24]{};
        if (!Stream.ReadBuffer(d, 46)) return false;
        const uint32_t descriptor = ReadLE32(d + 2), header = ReadLE32(d + 6);
        // 52 bytes of the descriptor have been read (6 + 46). A longer descriptor is skipped up to
        // the header.
        if (descriptor > 52 && !Stream.SetPosition(Stream.Position() + int64_t(descriptor) - 52)) return false;
        // At most 24 header bytes are read. A shorter header leaves the rest of `h` zero, so the
        // fields decoded from those bytes read as 0.
        const uint32_t n = std::min<uint32_t>(header, 24);
        if (!Stream.ReadBuffer(h, n)) return false;
        FCompressionMode = ReadLE16(h);
        FFormatFlags = ReadLE16(h + 2);
        blocksPerFrame = ReadLE32(h + 4);
        finalBlocks = ReadLE32(h + 8);
        totalFrames = ReadLE32(h + 12);
        FBits = ReadLE16(h + 16);
        FChannels = ReadLE16(h + 18);
        FSampleRate = ReadLE32(h + 20);
    }
    // Counts from a damaged header can exceed any length: no samples then.
    int64_t whole = 0;
    // For example, 10 frames of 73,728 blocks with 1000 in the last frame gives 9 × 73,728 + 1000
    // = 664,552. Zero frames leave FTotalSamples at 0, which makes the file invalid below.
    if (totalFrames != 0 && !__builtin_mul_overflow(int64_t(totalFrames - 1), int64_t(blocksPerFrame), &whole) &&
        !__builtin_add_overflow(whole, int64_t(finalBlocks), &whole))
        FTotalSamples = whole;
    static const char* const modes[] = {"Unknown", "Fast", "Normal", "High", "Extra High", "Insane", "BrainDead"};
    // Exact thousands up to 6000 are named: 2000 gives "Normal". Any other value is shown as its
    // number, such as "2500".
    FCompressionModeStr = FCompressionMode % 1000 == 0 && FCompressionMode <= 6000 ? modes[FCompressionMode / 1000]
                                                                                   : std::to_string(FCompressionMode);
    if (FSampleRate > 0) FDuration = double(FTotalSamples) / FSampleRate;
    if (FDuration > 0)
        FBitrate =
            RoundEven(double(FFileSize - int64_t(ID3v2Size) - int64_t(RestTagsTotalSize)) / (FDuration * 125) + 0.5);
    // A load counts as valid only when bits, rate, samples and channels are all non-zero.
    FValid = FBits > 0 && FSampleRate > 0 && FTotalSamples > 0 && FChannels > 0;
    return FValid;
}

double TMonkey::Ratio() const {
    if (!FValid) return 0;
    // The same uncompressed-WAV percentage as WavPack's Ratio, built from the Monkey's Audio
    // sample count.
    return double(FFileSize) / (double(FChannels) * FBits / 8 * double(FTotalSamples) + 44) * 100;
}

}  // namespace tags
