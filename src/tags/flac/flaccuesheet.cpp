/*
 * Decodes the body of a FLAC CUESHEET metadata block into a TFlacCueSheet. The parser reads a
 * fixed-size header, then for each announced track a fixed-size track record followed by that
 * track's index records. Before each read it checks that the bytes are present. The caller's sheet
 * receives a result only once the whole body has parsed; on any failure it is left default.
 * GetFlacCueSheet finds the block among a loaded tag's kept blocks and hands its bytes to the
 * parser.
 */
#include "tags/flac/flaccuesheet.h"

#include "tags/core/bytes.h"
#include "tags/flac/flactaglibrary.h"

namespace tags {

namespace {
// 396 bytes in all. The track count is the last byte, read at offset 395.
constexpr size_t kHeaderSize = 128 + 8 + 259 + 1;
// 36 bytes per track. The index count is the last byte, read at the track's offset 35.
constexpr size_t kTrackSize = 8 + 1 + 12 + 14 + 1;
// 12 bytes per index: an 8-byte offset, a 1-byte number, and 3 bytes that are not read.
constexpr size_t kIndexSize = 8 + 1 + 3;

// Printable ASCII up to the first NUL: the fields are NUL-padded.
std::string asciiField(const char* p, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && p[i] != '\0'; ++i)
        if (p[i] >= 0x20 && p[i] < 0x7F) out.push_back(p[i]);
    return out;
}
}  // namespace

bool ParseCueSheetBlock(const std::string& data, TFlacCueSheet& sheet) {
    // Cleared first so that every false return leaves the sheet empty. Parsing goes into a
    // separate local.
    sheet = TFlacCueSheet{};
    if (data.size() < kHeaderSize) return false;
    const char* p = data.data();
    TFlacCueSheet out;
    out.MediaCatalogNumber = asciiField(p, 128);
    out.LeadIn = ReadBE64(p + 128);
    out.IsCD = (static_cast<uint8_t>(p[136]) & 0x80) != 0;
    const unsigned tracks = static_cast<uint8_t>(p[395]);
    size_t at = kHeaderSize;
    for (unsigned t = 0; t < tracks; ++t) {
        // Cannot underflow: at never passes the data's size, because each advance is checked
        // beforehand.
        if (data.size() - at < kTrackSize) return false;
        TFlacCueSheetTrack track;
        track.Offset = ReadBE64(p + at);
        track.Number = static_cast<uint8_t>(p[at + 8]);
        track.ISRC = asciiField(p + at + 9, 12);
        const auto flags = static_cast<uint8_t>(p[at + 21]);
        track.Audio = (flags & 0x80) == 0;
        track.PreEmphasis = (flags & 0x40) != 0;
        const unsigned indices = static_cast<uint8_t>(p[at + 35]);
        at += kTrackSize;
        // Dividing instead of multiplying keeps a large index count from overflowing the check.
        if ((data.size() - at) / kIndexSize < indices) return false;
        for (unsigned i = 0; i < indices; ++i, at += kIndexSize)
            track.Indices.push_back({ReadBE64(p + at), static_cast<uint8_t>(p[at + 8])});
        out.Tracks.push_back(std::move(track));
    }
    if (out.Tracks.empty()) return false;
    sheet = std::move(out);
    return true;
}

bool GetFlacCueSheet(const TFlacTag& tag, TFlacCueSheet& sheet) {
    for (const TMetaData& block : tag.aMetaBlockOther)
        if (block.BlockType == flacBlockCueSheet) return ParseCueSheetBlock(block.Data.Bytes(), sheet);
    sheet = TFlacCueSheet{};
    return false;
}

}  // namespace tags
