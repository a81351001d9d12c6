// The audio stream behind an ID3v2 tag: MPEG frames, or the format chunks
// of WAV, RF64, AIFF, DSF and DFF files.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tags/core/bytes.h"
#include "tags/core/filetail.h"
#include "tags/core/rates.h"
#include "tags/id3v2/id3v2container.h"
#include "tags/id3v2/mpegaudio.h"

namespace tags {

namespace {

// The 80-bit extended float of an AIFF sample rate.
double ReadExtended(const uint8_t* p) {
    // The 15-bit exponent loses the bias and 63 more, because the 64-bit mantissa is read as an
    // integer. Example: exponent 0x400E and mantissa 0xAC44 << 48 give 16398 - 16383 - 63 = -48,
    // and ldexp(44100·2^48, -48) = 44100.
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383 - 63;
    const uint64_t mantissa = ReadBE64(p + 2);
    const double v = std::ldexp(double(mantissa), exponent);
    return (p[0] & 0x80) ? -v : v;
}

// Bytes that end an MPEG file without being audio: the APEv2 tag (its
// footer's size), and an ID3v1 tag with the Lyrics3 block before it.
struct TTrailingTags {
    int64_t APEv2 = 0;
    int64_t ID3v1AndLyrics = 0;
};

// ID3v1 is looked for at the very end. The APEv2 footer is then read just before the ID3v1 block,
// or at the end when there is none.
TTrailingTags TrailingTags(TStream& s, int64_t size) {
    TTrailingTags t;
    int64_t end = size;
    if (HasID3v1At(s, end)) {
        // The Lyrics3 block, when present, lies just before the ID3v1 block and is counted
        // together with it.
        t.ID3v1AndLyrics = kID3v1BlockSize + Lyrics3BlockSizeAt(s, end - kID3v1BlockSize);
        end -= kID3v1BlockSize;
    }
    uint8_t footer[32];
    if (end >= 32 && ReadAt(s, end - 32, footer, 32) && std::memcmp(footer, "APETAGEX", 8) == 0)
        t.APEv2 = std::min<int64_t>(ReadLE32(footer + 12), end);
    return t;
}

}  // namespace

void TID3v2Tag::ReadAudioAttributes(TStream& s, int64_t start) {
    const int64_t size = s.Size();
    // Without attribute parsing, the only work is to mark an unknown file as MPEG when a frame is
    // found. Nothing is measured.
    if (!ParseAudioAttributes) {
        TMPEGHeader first;
        // For a loaded tag the search starts right after it, past the 10-byte footer when there is
        // one; otherwise it starts at start. A negative MPEGSearchLength counts as 0.
        const int64_t from = Loaded ? FPosition + Size + (FooterPresent ? 10 : 0) : start;
        if (FSourceFileType == sftUnknown && FindFirstMPEGFrame(s, from, std::max(MPEGSearchLength, 0), first))
            FSourceFileType = sftMPEG;
        return;
    }
    switch (FSourceFileType) {
    case sftWAVE:
    case sftRF64: ReadWAVAttributes(s, start, size); break;
    case sftAIFF: ReadAIFFAttributes(s, start, size); break;
    case sftDSF: ReadDSFAttributes(s, start, size); break;
    case sftDFF: ReadDFFAttributes(s, start, size); break;
    default: {
        const int64_t from = Loaded ? FPosition + Size + (FooterPresent ? 10 : 0) : start;
        TMPEGHeader first;
        if (!FindFirstMPEGFrame(s, from, std::max(MPEGSearchLength, 0), first)) break;
        FSourceFileType = sftMPEG;
        MPEGInfo = first;
        const TTrailingTags trailing = TrailingTags(s, size);
        APEv2TagSize = int32_t(std::min<int64_t>(trailing.APEv2, INT32_MAX));
        // A trailing tag that the first frame lies in is not believed.
        int64_t audioEnd = size - trailing.ID3v1AndLyrics - trailing.APEv2;
        if (audioEnd <= first.Position) audioEnd = size;
        const TMPEGStreamInfo stream = ReadMPEGStream(s, MPEGInfo, audioEnd);
        FPlayTime = stream.PlayTime;
        FSampleCount = stream.SampleCount;
        FBitRate = stream.BitRate;
        break;
    }
    }
    // A positive TLEN, in milliseconds, overrides the play time from any format. For example,
    // "215000" gives 215 seconds.
    if (UseTLENForPlaytime) {
        const std::string tlen = GetText(std::string_view("TLEN"));
        const int64_t ms = ParseDecimal(tlen);
        if (ms > 0) FPlayTime = double(ms) / 1000;
    }
}

void TID3v2Tag::ReadWAVAttributes(TStream& s, int64_t start, int64_t size) {
    uint8_t h[12];
    if (!ReadAt(s, start, h, 12)) return;
    // Chunks start after the 12-byte RIFF header. ds64Data holds the 64-bit data size that RF64
    // files keep in their ds64 chunk.
    int64_t pos = start + 12, dataSize = -1, ds64Data = -1;
    while (pos + 8 <= size) {
        uint8_t c[8];
        if (!ReadAt(s, pos, c, 8)) break;
        const int64_t chunk = ReadLE32(c + 4);
        if (std::memcmp(c, "ds64", 4) == 0 && chunk >= 16) {
            uint8_t d[16];
            if (ReadAt(s, pos + 8, d, 16)) ds64Data = int64_t(std::min<uint64_t>(ReadLE64(d + 8), INT64_MAX));
        } else if (std::memcmp(c, "fmt ", 4) == 0 && chunk >= 16) {
            uint8_t f[40]{};
            const int64_t n = std::min<int64_t>(chunk, 40);
            if (!ReadAt(s, pos + 8, f, n)) break;
            WAVInfo.fmtSize = uint32_t(chunk);
            WAVInfo.FormatTag = ReadLE16(f);
            WAVInfo.Channels = ReadLE16(f + 2);
            WAVInfo.SamplesPerSec = ReadLE32(f + 4);
            WAVInfo.AvgBytesPerSec = ReadLE32(f + 8);
            WAVInfo.BlockAlign = ReadLE16(f + 12);
            WAVInfo.BitsPerSample = ReadLE16(f + 14);
            if (n >= 18) WAVInfo.cbSize = ReadLE16(f + 16);
            if (n >= 40) {
                WAVInfo.ValidBitsPerSample = ReadLE16(f + 18);
                WAVInfo.ChannelMask = ReadLE32(f + 20);
                std::memcpy(WAVInfo.SubFormat.data(), f + 24, 16);
            }
        } else if (std::memcmp(c, "data", 4) == 0) {
            // A 32-bit size of 0xFFFFFFFF defers to the ds64 value when one was read.
            dataSize = chunk == 0xFFFFFFFF && ds64Data >= 0 ? ds64Data : chunk;
            // A data size past the end of the file counts what is there.
            dataSize = std::min(dataSize, size - (pos + 8));
            // The walk stops at data only once fmt is known; otherwise it steps past the data to
            // find fmt after it.
            if (WAVInfo.fmtSize) break;
        }
        // The data chunk is stepped over by its capped size. Every chunk of odd size is followed
        // by a pad byte.
        const int64_t step = std::memcmp(c, "data", 4) == 0 && dataSize >= 0 ? dataSize : chunk;
        pos += 8 + step + (step & 1);
    }
    if (dataSize > 0 && WAVInfo.BlockAlign > 0 && WAVInfo.SamplesPerSec > 0) {
        // Each sample frame takes BlockAlign bytes. For example, 1,764,000 bytes at a BlockAlign
        // of 4 and 44100 Hz give 441,000 frames and 10 seconds.
        FSampleCount = dataSize / WAVInfo.BlockAlign;
        FPlayTime = double(FSampleCount) / WAVInfo.SamplesPerSec;
    }
    // Bytes per second divided by 125 gives kbit/s: 176,400 / 125 = 1411.
    FBitRate = WAVInfo.AvgBytesPerSec / 125;
}

void TID3v2Tag::ReadAIFFAttributes(TStream& s, int64_t start, int64_t size) {
    int64_t pos = start + 12, sound = 0;
    bool haveComm = false;
    while (pos + 8 <= size) {
        uint8_t c[8];
        if (!ReadAt(s, pos, c, 8)) break;
        const int64_t chunk = ReadBE32(c + 4);
        if (std::memcmp(c, "COMM", 4) == 0 && chunk >= 18) {
            uint8_t f[64]{};
            const int64_t n = std::min<int64_t>(chunk, 64);
            if (!ReadAt(s, pos + 8, f, n)) break;
            AIFFInfo.Channels = ReadBE16(f);
            AIFFInfo.SampleFrames = ReadBE32(f + 2);
            AIFFInfo.SampleSize = ReadBE16(f + 6);
            AIFFInfo.SampleRate = ReadExtended(f + 8);
            // The compression name is a length byte followed by text. Its length is capped at the
            // bytes actually read after that byte.
            if (n >= 22) {
                AIFFInfo.CompressionID.assign(reinterpret_cast<const char*>(f + 18), 4);
                const size_t len = f[22];
                AIFFInfo.Compression.assign(reinterpret_cast<const char*>(f + 23),
                                            std::min<size_t>(len, size_t(std::max<int64_t>(n - 23, 0))));
            }
            haveComm = true;
        } else if (std::memcmp(c, "SSND", 4) == 0) {
            // sound is the SSND size, capped at what the file holds. It is used only to work out
            // the bit rate.
            sound = std::min(chunk, size - (pos + 8));
        }
        pos += 8 + chunk + (chunk & 1);
    }
    if (haveComm && AIFFInfo.SampleRate >= 1 && std::isfinite(AIFFInfo.SampleRate)) {
        FSampleCount = AIFFInfo.SampleFrames;
        FPlayTime = AIFFInfo.SampleFrames / AIFFInfo.SampleRate;
        // Bytes over seconds × 125 gives kbit/s.
        if (FPlayTime > 0) FBitRate = RoundedUInt32(double(sound) / (FPlayTime * 125));
    }
}

void TID3v2Tag::ReadDSFAttributes(TStream& s, int64_t start, int64_t size) {
    uint8_t f[52];
    // The fmt chunk is read 28 bytes past start.
    if (!ReadAt(s, start + 28, f, 52) || std::memcmp(f, "fmt ", 4) != 0) return;
    TDSFInfo& d = *DSFInfo;
    d.FormatVersion = ReadLE32(f + 12);
    d.FormatID = ReadLE32(f + 16);
    const uint32_t type = ReadLE32(f + 20);
    d.ChannelType = type >= 1 && type <= 7 ? TDSFChannelType(type) : dsfctUnknown;
    d.ChannelNumber = ReadLE32(f + 24);
    d.SamplingFrequency = ReadLE32(f + 28);
    d.BitsPerSample = ReadLE32(f + 32);
    d.SampleCount = int64_t(std::min<uint64_t>(ReadLE64(f + 36), INT64_MAX));
    d.BlockSizePerChannel = ReadLE32(f + 44);
    if (d.ChannelNumber == 0 || d.SamplingFrequency == 0) {
        d.SampleCount = 0;  // samples of no channel at no rate are no length
        return;
    }
    // No more samples than the data chunk (or the file, when the chunk
    // claims more) holds.
    const int64_t fmtEnd = start + 28 + int64_t(std::min<uint64_t>(ReadLE64(f + 4), uint64_t(size)));
    uint8_t dh[12];
    int64_t data = size - fmtEnd;
    if (ReadAt(s, fmtEnd, dh, 12) && std::memcmp(dh, "data", 4) == 0)
        data = std::min<int64_t>(int64_t(std::min<uint64_t>(ReadLE64(dh + 4), INT64_MAX)) - 12, size - fmtEnd - 12);
    const uint32_t bits = d.BitsPerSample == 8 ? 8 : 1;
    // With 1-bit samples each byte holds 8 samples of one channel. For example, 1,000,000 data
    // bytes over 2 channels allow 4,000,000 samples.
    const int64_t most = std::max<int64_t>(data, 0) / d.ChannelNumber * 8 / bits;
    if (d.SampleCount > most) d.SampleCount = most;
    d.PlayTime = double(d.SampleCount) / d.SamplingFrequency;
    FSampleCount = d.SampleCount;
    FPlayTime = d.PlayTime;
    if (FPlayTime > 0)
        FBitRate = RoundedUInt32(double(d.SampleCount) * d.ChannelNumber * d.BitsPerSample / 8 / FPlayTime / 125);
}

void TID3v2Tag::ReadDFFAttributes(TStream& s, int64_t start, int64_t size) {
    TDFFInfo& d = *DFFInfo;
    // Chunks of an id and a 64-bit big-endian size; PROP nests its own.
    auto walk = [&](auto& self, int64_t pos, int64_t end, bool inProp) -> void {
        // Each chunk has a 4-byte id and a 64-bit big-endian size. The size is capped at end, and
        // a chunk that claims more than that ends the walk after it is handled.
        while (pos + 12 <= end) {
            uint8_t c[16];
            if (!ReadAt(s, pos, c, 12)) return;
            const uint64_t declared = ReadBE64(c + 4);
            const int64_t data = pos + 12;
            const int64_t chunk = int64_t(std::min<uint64_t>(declared, uint64_t(end - data)));
            if (std::memcmp(c, "FVER", 4) == 0 && chunk >= 4 && ReadAt(s, data, c, 4)) {
                static const char* const names[] = {"1.0", nullptr, nullptr, "1.3", "1.4", "1.5"};
                // A major version of 1 and a minor version that indexes a non-null name select
                // that name; any other version gives "".
                d.FormatVersion = c[0] == 1 && c[1] <= 5 && names[c[1]] ? names[c[1]] : "";
            } else if (std::memcmp(c, "PROP", 4) == 0 && chunk >= 4 && ReadAt(s, data, c, 4) &&
                       std::memcmp(c, "SND ", 4) == 0) {
                // PROP is entered only when its first 4 bytes are "SND ", and only inside it are
                // FS, CHNL and CMPR read.
                self(self, data + 4, data + chunk, true);
            } else if (inProp && std::memcmp(c, "FS  ", 4) == 0 && chunk >= 4 && ReadAt(s, data, c, 4)) {
                d.SampleRate = ReadBE32(c);
            } else if (inProp && std::memcmp(c, "CHNL", 4) == 0 && chunk >= 2 && ReadAt(s, data, c, 2)) {
                d.ChannelNumber = ReadBE16(c);
            } else if (inProp && std::memcmp(c, "CMPR", 4) == 0 && chunk >= 4 && ReadAt(s, data, c, 4)) {
                if (std::memcmp(c, "DSD ", 4) == 0) d.CompressionName = "Not Compressed";
                else if (std::memcmp(c, "DST ", 4) == 0) d.CompressionName = "DST Encoded";
            } else if (!inProp && std::memcmp(c, "DSD ", 4) == 0) {
                d.SoundDataLength = chunk;
            } else if (!inProp && std::memcmp(c, "DST ", 4) == 0) {
                d.SoundDataLength = chunk;
                // FRTE: the frame count and the frames per second.
                uint8_t fr[18];
                if (chunk >= 18 && ReadAt(s, data, fr, 18) && std::memcmp(fr, "FRTE", 4) == 0) {
                    d.DSTFramesCount = ReadBE32(fr + 12);
                    d.DSTFramesRate = ReadBE16(fr + 16);
                }
            }
            if (declared > uint64_t(end - data)) return;
            pos = data + chunk + (chunk & 1);
        }
    };
    // The walk begins 16 bytes past start and runs to the end of the file.
    walk(walk, start + 16, size, false);
    if (d.SampleRate == 0 || d.ChannelNumber == 0) return;
    if (d.DSTFramesCount > 0 && d.DSTFramesRate > 0) {
        // Example: 1500 DST frames at 75 per second give 20 seconds, which is 56,448,000 samples
        // at 2,822,400 Hz.
        d.PlayTime = double(d.DSTFramesCount) / d.DSTFramesRate;
        d.SampleCount = RoundedInt64(d.PlayTime * d.SampleRate);
        // Uncompressed DSD bytes against the bytes the DST frames take.
        if (d.SoundDataLength > 0) d.Ratio = double(d.SampleCount) * d.ChannelNumber / 8 / double(d.SoundDataLength);
    } else {
        // Uncompressed, each byte holds 8 samples of one channel, so the data length × 8 /
        // channels gives the samples per channel.
        d.SampleCount = d.SoundDataLength * 8 / d.ChannelNumber;
        d.PlayTime = double(d.SampleCount) / d.SampleRate;
    }
    // The rate uses the uncompressed sample bytes over the play time, in kbit/s. For DST this is
    // not the size of the stored frames.
    if (d.PlayTime > 0) d.BitRate = RoundedUInt32(double(d.SampleCount) * d.ChannelNumber / 8 / d.PlayTime / 125);
    FSampleCount = d.SampleCount;
    FPlayTime = d.PlayTime;
    FBitRate = d.BitRate;
}

}  // namespace tags
