// Loading the tags a playing channel offers: radio headers and titles,
// tracker module names, and the tags the engine read from a file.
#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "tags/core/bytes.h"
#include "tags/facade/formatadapters.h"
#include "tags/facade/tagslibrary.h"
#include "tags/facade/tagsource.h"
#include "tags/id3v1/id3v1library.h"
#include "tags/id3v2/id3v2library.h"
#include "tags/wav/wavtaglibrary.h"

namespace tags {

namespace {

// The strings of a series, up to the empty one or the end of the bytes.
std::vector<std::string> Series(const std::string& bytes) {
    // For example "A=1\0B=2\0\0C" gives "A=1" and "B=2"; a last piece without a NUL is kept.
    std::vector<std::string> out;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t end = bytes.find('\0', pos);
        if (end == std::string::npos) end = bytes.size();
        if (end == pos) break;
        out.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// An offset at or past the end gives empty; a missing NUL takes the rest, since npos is clamped to
// the size.
std::string UpToZero(const std::string& bytes, size_t from = 0) {
    if (from >= bytes.size()) return {};
    return bytes.substr(from, std::min(bytes.find('\0', from), bytes.size()) - from);
}

// Each character adds six bits and a byte is emitted per eight collected, so four characters give
// three bytes; padding and line breaks are skipped and any other character fails the whole decode.
std::optional<std::string> Base64Decode(std::string_view text) {
    std::string out;
    uint32_t bits = 0;
    int have = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=' || c == '\r' || c == '\n') continue;
        else return std::nullopt;
        bits = (bits << 6) | uint32_t(v);
        if ((have += 6) >= 8) out += char((bits >> (have -= 8)) & 0xFF);
    }
    return out;
}

}  // namespace

// Null unless WAVTag holds a WAV adapter.
TWAVTag* TTags::WAV() const {
    auto* w = dynamic_cast<TWAVFormatTag*>(WAVTag.get());
    return w ? &w->Tag : nullptr;
}

void TTags::LoadNullTerminatedStrings(const std::string& tagType, const std::vector<std::string>& list) {
    for (const std::string& s : list) {
        // The split is at the first '=', so a value may itself contain '='; a string without one
        // is stored whole under the tagType label.
        const size_t eq = s.find('=');
        if (eq == std::string::npos) {
            Add(tagType)->Value = s;
            continue;
        }
        const std::string name = s.substr(0, eq);
        if (!common::equalsNoCase(name, "METADATA_BLOCK_PICTURE")) {
            Add(name)->Value = s.substr(eq + 1);
            continue;
        }
        // A FLAC picture block: big-endian type, MIME type, description,
        // width, height, depth, colours, then the image. A damaged one is dropped.
        const auto block = Base64Decode(std::string_view(s).substr(eq + 1));
        if (!block) continue;
        const std::string& b = *block;
        size_t pos = 0;
        // Each read checks the bytes left before moving pos, so pos never passes the size and the
        // subtractions cannot wrap.
        auto u32 = [&](uint32_t& v) {
            if (b.size() - pos < 4) return false;
            v = ReadBE32(b.data() + pos);
            pos += 4;
            return true;
        };
        auto text = [&](std::string& v) {
            uint32_t n;
            if (!u32(n) || b.size() - pos < n) return false;
            v = b.substr(pos, n);
            pos += n;
            return true;
        };
        uint32_t type, width, height, depth, colors, length;
        std::string mime, description;
        if (!u32(type) || !text(mime) || !text(description) || !u32(width) || !u32(height) || !u32(depth) ||
            !u32(colors) || !u32(length) || b.size() - pos < length)
            continue;
        TMemoryStream image(b.substr(pos, length));
        // Art is named by position, "Cover art 1", "Cover art 2" and so on.
        TCoverArt* art = AddCoverArt("Cover art " + std::to_string(CoverArtCount() + 1), image, mime);
        art->CoverType = type, art->Description = description;
        art->Width = width, art->Height = height, art->ColorDepth = depth, art->NoOfColors = colors;
    }
    // Loaded is set even when the list is empty.
    Loaded = true;
}

void TTags::LoadNullTerminatedWAVRIFFINFOStrings(const std::vector<std::string>& list) {
    TWAVTag* wav = WAV();
    if (!wav) return;
    // The RIFF INFO strings replace the WAV tag's contents; strings without '=' are dropped.
    wav->Clear();
    for (const std::string& s : list)
        if (const size_t eq = s.find('='); eq != std::string::npos)
            wav->AddTextFrame(s.substr(0, eq), s.substr(eq + 1));
    wav->Loaded = true;
    Loaded = true;
}

int TTags::LoadFromBASS(TTagSource& source) {
    // Every previous value and loaded flag is reset before each source is read again.
    Clear();
    Loaded = false;
    if (TWAVTag* wav = WAV()) wav->BEXT.Loaded = false, wav->CART.Loaded = false;
    // Only the first 128 bytes are given to ID3v1, and shorter blocks are ignored.
    if (auto b = source.Tags(tskID3v1); b && b->size() >= 128)
        if (TID3v1Tag* v1 = ID3v1()) v1->LoadFromMemory(b->data(), 128);
    if (auto b = source.Tags(tskID3v2); b && !b->empty())
        if (TID3v2Tag* v2 = ID3v2()) v2->LoadFromMemory(b->data(), b->size());
    // Each label names entries whose strings carry no '='.
    const std::pair<uint32_t, const char*> series[] = {
        {tskOgg, "OGG TAG"},         {tskHTTP, "HTTP TAG"}, {tskICY, "ICY TAG"},
        {tskMeta, "META TAG"},       {tskAPE, "APE TAG"},   {tskMP4, "MP4 TAG"},
        {tskLyrics3, "LYRICS3 TAG"}, {tskMF, "MF TAG"},     {tskMusicName, "MOD MUSIC NAME"},
        {tskWMA, "WMA TAG"}};
    for (const auto& [kind, label] : series)
        if (auto b = source.Tags(kind)) LoadNullTerminatedStrings(label, Series(*b));
    if (auto b = source.Tags(tskRIFFInfo)) LoadNullTerminatedWAVRIFFINFOStrings(Series(*b));
    // The fixed records are copied only when complete.
    if (TWAVTag* wav = WAV()) {
        if (auto b = source.Tags(tskRIFFBext); b && b->size() >= 602) {
            wav->BEXT.Fixed = b->substr(0, 602);
            // Bytes past the fixed record, up to a NUL, are kept as the extra text.
            wav->BEXT.Extra = UpToZero(*b, 602);
            wav->BEXT.Loaded = true;
        }
        if (auto b = source.Tags(tskRIFFCart); b && b->size() >= 2048) {
            wav->CART.Fixed = b->substr(0, 2048);
            wav->CART.Extra = UpToZero(*b, 2048);
            wav->CART.Loaded = true;
        }
    }
    if (auto b = source.Tags(tskRIFFDisp)) LoadNullTerminatedStrings("RIFF DISP TAG", Series(*b));
    if (auto b = source.Tags(tskDSDComment); b && b->size() >= 14) {
        const std::string& d = *b;
        // The stated length at offset 10 is capped at the bytes after the 14-byte header: a length
        // of 100 with 20 bytes present reads 6.
        const uint32_t length = std::min<uint32_t>(ReadLE32(d.data() + 10), uint32_t(d.size() - 14));
        // Built as year-byte-byte byte:byte with no zero padding, the year being the little-endian
        // 16-bit value at offset 0.
        const std::string date = std::to_string(ReadLE16(d.data())) + "-" + std::to_string(uint8_t(d[2])) + "-" +
                                 std::to_string(uint8_t(d[3])) + " " + std::to_string(uint8_t(d[4])) + ":" +
                                 std::to_string(uint8_t(d[5]));
        LoadNullTerminatedStrings("DSD IFF TAG",
                                  {"RECORDINGDATE=" + date, "COMMENT=" + common::latin1ToUtf8(d.substr(14, length))});
    }
    if (auto b = source.Tags(tskDSDArtist))
        LoadNullTerminatedStrings("DSD IFF TAG", {"ARTIST=" + common::latin1ToUtf8(UpToZero(*b))});
    if (auto b = source.Tags(tskDSDTitle))
        LoadNullTerminatedStrings("DSD IFF TAG", {"TITLE=" + common::latin1ToUtf8(UpToZero(*b))});
    // A tag the engine read from the file counts as much as a series.
    Loaded = Loaded || AnyFormatLoaded();
    // The result is always 0; Loaded tells whether anything was found.
    LoadTags();
    return 0;
}

}  // namespace tags
