// The CUESHEET block: the track and index points of a CD image (or any
// album) held in one FLAC stream, in samples from the stream's start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tags {

inline constexpr uint8_t flacBlockCueSheet = 5;

struct TFlacCueSheetIndex {
    uint64_t Offset = 0;  // samples from the track's offset
    uint8_t Number = 0;
};

struct TFlacCueSheetTrack {
    uint64_t Offset = 0;  // samples from the stream's start
    uint8_t Number = 0;   // 1-99 on a CD; 170 (CD) or 255 is the lead-out
    std::string ISRC;
    bool Audio = true;
    bool PreEmphasis = false;
    std::vector<TFlacCueSheetIndex> Indices;
};

struct TFlacCueSheet {
    std::string MediaCatalogNumber;
    uint64_t LeadIn = 0;
    bool IsCD = false;
    std::vector<TFlacCueSheetTrack> Tracks;  // the lead-out last
};

// The block body; false (sheet cleared) when a track or index runs past the
// block or the sheet has no track at all.
bool ParseCueSheetBlock(const std::string& data, TFlacCueSheet& sheet);

class TFlacTag;
// The first CUESHEET block of a loaded tag; false when there is none or it is damaged.
bool GetFlacCueSheet(const TFlacTag& tag, TFlacCueSheet& sheet);

}  // namespace tags
