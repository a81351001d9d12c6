// Stream properties from the headers of WavPack, Musepack and Monkey's Audio
// files. They read headers only and never write; a load resets every field
// first. The tags of these files (APEv2, ID3v1) are read elsewhere; only
// their sizes come in, so that bit rates discount them.
#pragma once

#include "tags/core/stream.h"

#include <cstdint>
#include <string>

namespace tags {

class TWAVPackfile {
public:
    int64_t FFileSize = 0;
    bool FValid = false;
    uint32_t FFormatTag = 0;  // version 3 files only
    uint32_t FVersion = 0;
    uint32_t FChannels = 0;
    uint32_t FSampleRate = 0;
    uint32_t FBits = 0;
    double FBitrate = 0;   // kbit/s
    double FDuration = 0;  // seconds
    std::string FEncoder;
    uint32_t FTagSize = 0;
    int64_t FSamples = 0;
    int64_t FBSamples = 0;  // samples in the first block; version 4 only

    // False when the file cannot be opened.
    bool LoadFromFile(const std::string& FileName, uint32_t TagSize);
    bool LoadFromStream(TStream& Stream, uint32_t TagSize);
    std::string ChannelMode() const;
    double Ratio() const;

private:
    void Reset() { *this = TWAVPackfile(); }
    bool _ReadV3(TStream& f);
    bool _ReadV4(TStream& f);
};

class TMPEGplus {
public:
    bool FValid = false;
    uint8_t FChannelModeID = 0;  // 0 unknown, 1 stereo, 2 joint stereo
    int64_t FFileSize = 0;
    // Both counts are no more than the stream can hold, whatever its header
    // says: a frame of SV4 to SV7 takes at least 20 bits; an SV8 header
    // that puts the stream below 32 kbit/s is checked against its audio
    // packets (4^n frames each at most, a bit a frame after the first).
    uint32_t FFrameCount = 0;
    uint32_t FSampleRate = 0;
    uint16_t FBitRate = 0;
    uint8_t FStreamVersion = 0;  // 4, 5, 6, 7, 71 for 7.1, or an SV8 stream's version byte
    uint8_t FProfileID = 0;
    uint32_t FTagsSize = 0;
    std::string FEncoder;
    int64_t FSampleCount = 0;   // SV8 only
    uint8_t FChannelCount = 0;  // SV8 only
    bool FSV8 = false;

    bool LoadFromFile(const std::string& FileName, uint32_t ID3v2Size, uint32_t RestTagsTotalSize);
    bool LoadFromStream(TStream& Stream, uint32_t ID3v2Size, uint32_t RestTagsTotalSize);
    uint32_t BitRate() const;
    double Duration() const;
    std::string ChannelMode() const;
    std::string Profile() const;
    std::string StreamVersionString() const;
    bool Corrupted() const;
    double Ratio() const;

private:
    void Reset() { *this = TMPEGplus(); }
};

class TMonkey {
public:
    bool FValid = false;
    uint32_t FVersion = 0;
    std::string FVersionStr;
    uint32_t FChannels = 0;
    uint32_t FSampleRate = 0;
    uint32_t FBits = 0;
    uint32_t FPeakLevel = 0;
    double FPeakLevelRatio = 0;
    int64_t FTotalSamples = 0;
    double FBitrate = 0;
    double FDuration = 0;
    uint32_t FCompressionMode = 0;
    std::string FCompressionModeStr;
    uint32_t FFormatFlags = 0;
    bool FHasPeakLevel = false;
    bool FHasSeekElements = false;
    bool FWavNotStored = false;
    int64_t FFileSize = 0;

    bool LoadFromFile(const std::string& FileName, uint32_t ID3v2Size, uint32_t RestTagsTotalSize);
    bool LoadFromStream(TStream& Stream, uint32_t ID3v2Size, uint32_t RestTagsTotalSize);
    double Ratio() const;

private:
    void Reset() { *this = TMonkey(); }
};

}  // namespace tags
