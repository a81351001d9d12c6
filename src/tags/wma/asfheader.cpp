// The ASF header object: reading the attributes out of it and writing it
// again with new metadata objects. Every other header object, the data
// object and the index objects are kept byte for byte.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/files.h"
#include "common/text.h"
#include "tags/core/bytes.h"
#include "tags/core/replacefile.h"
#include "tags/wma/wmataglibrary.h"

namespace tags {

namespace {

using Guid = std::array<uint8_t, 16>;

constexpr Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kCommandMedia = {0xC0, 0xCF, 0xDA, 0x59, 0xE6, 0x59, 0xD0, 0x11,
                                0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
constexpr Guid kJfifMedia = {0x00, 0xE1, 0x1B, 0xB6, 0x4E, 0x5B, 0xCF, 0x11,
                             0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kDegradableJpegMedia = {0xE0, 0x7D, 0x90, 0x35, 0x15, 0xE4, 0xCF, 0x11,
                                       0xA9, 0x17, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kFileTransferMedia = {0x2C, 0x22, 0xBD, 0x91, 0x1C, 0xF2, 0xCF, 0x11,
                                     0x8E, 0x3A, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kBinaryMedia = {0xE2, 0x65, 0xFB, 0x3A, 0xEF, 0x47, 0xF2, 0x40,
                               0xAC, 0x2C, 0x70, 0xA9, 0x0D, 0x71, 0xD3, 0x43};
constexpr Guid kExtendedStreamProperties = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                            0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
constexpr Guid kContentEncryption = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                     0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
constexpr Guid kExtendedContentEncryption = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                             0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
constexpr Guid kCodecList = {0x40, 0x52, 0xD1, 0x86, 0x1D, 0x31, 0xD0, 0x11,
                             0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6};
constexpr Guid kContentDescription = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                      0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kExtendedContentDescription = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                              0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kReserved1 = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                             0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kMetadata = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                            0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr Guid kMetadataLibrary = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                   0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};

// The five fields of the Content Description object, as attributes.
const char* const kDescriptionNames[] = {"Title", "Author", "Copyright", "Description", "Rating"};

// True only when all 16 bytes lie inside the buffer at that offset, so a short or truncated buffer
// gives false instead of a read past its end.
bool Is(const std::string& b, size_t at, const Guid& g) {
    return b.size() >= at + 16 && std::memcmp(b.data() + at, g.data(), 16) == 0;
}
// The 16 raw bytes of a GUID, ready to be appended to a header being built.
std::string GuidBytes(const Guid& g) { return std::string(reinterpret_cast<const char*>(g.data()), 16); }

// ASF value types and ours.
uint16_t AsfType(WMT_ATTR_DATATYPE t) {
    // A type with no case of its own is written with code 1, which OurType reads back as
    // WMT_TYPE_BINARY, so such a value's bytes survive a save and load as binary.
    switch (t) {
    case WMT_TYPE_DWORD: return 3;
    case WMT_TYPE_STRING: return 0;
    case WMT_TYPE_BINARY: return 1;
    case WMT_TYPE_BOOL: return 2;
    case WMT_TYPE_QWORD: return 4;
    case WMT_TYPE_WORD: return 5;
    case WMT_TYPE_GUID: return 6;
    default: return 1;
    }
}
// Any code above 6 gives WMT_TYPE_UNKNOWN; BuildHeader skips frames of that type, so such
// attributes are read but not written again.
WMT_ATTR_DATATYPE OurType(uint16_t t) {
    switch (t) {
    case 0: return WMT_TYPE_STRING;
    case 1: return WMT_TYPE_BINARY;
    case 2: return WMT_TYPE_BOOL;
    case 3: return WMT_TYPE_DWORD;
    case 4: return WMT_TYPE_QWORD;
    case 5: return WMT_TYPE_WORD;
    case 6: return WMT_TYPE_GUID;
    default: return WMT_TYPE_UNKNOWN;
    }
}

// A "WM/Picture" value as the file stores it (type, length, MIME type,
// description, data) and as a frame holds it (with the three addresses).
// Every value of 5 bytes or more is given the frame's form, a damaged one
// too (its addresses then stop at the end), so that PictureToFile gives
// back exactly the bytes that were read.
std::string PictureFromFile(const std::string& v) {
    // Under 5 bytes there is no room for the type byte and the 32-bit length, so the value is kept
    // unchanged; PictureToFile also passes it through unchanged because it is under 17 bytes.
    // Example: MIME type of 10 units (22 bytes with its zero) and an empty description give
    // mime=5, desc=27, pos=29, so the frame holds the addresses 17, 39 and 41, and the bytes from
    // offset 5 land at frame offset 17.
    if (v.size() < 5) return v;
    size_t pos = 5;
    // Steps over one UTF-16 text and its zero unit; without a zero unit it stops at the end of the
    // value, so the later addresses all point there.
    auto skip = [&] {
        while (pos + 1 < v.size() && (v[pos] || v[pos + 1])) pos += 2;
        pos = std::min(pos + 2, v.size());
    };
    const size_t mime = pos;
    skip();
    const size_t desc = pos;
    skip();
    std::string out;
    AppendLE32(out, uint32_t(17));
    out += v[0];
    AppendLE32(out, uint32_t(17 + desc - mime));
    out.append(v, 1, 4);
    AppendLE32(out, uint32_t(17 + pos - mime));
    return out + v.substr(5);
}
std::string PictureToFile(const std::string& v) {
    // Keeps the type byte at 4, the length at 9 to 12 and every byte from 17, dropping the three
    // addresses that PictureFromFile added. Because PictureFromFile always yields at least 17
    // bytes, the round trip returns the exact input.
    return v.size() < 17 ? v : v.substr(4, 1) + v.substr(9, 4) + v.substr(17);
}

// One record of a Metadata or Metadata Library object: its language and stream indexes, the ASF
// type code, the name as UTF-8 and the value's raw bytes.
struct Record {
    uint16_t Language = 0, Stream = 0, Type = 0;
    std::string Name, Value;
};

// UTF-16LE text up to its first zero unit.
std::string FromUtf16Units(std::string_view units) {
    // Moves in whole 2-byte units, so an odd trailing byte is never decoded, and a text without a
    // zero unit runs to the end of the view.
    size_t end = 0;
    while (end + 1 < units.size() && (units[end] || units[end + 1])) end += 2;
    return common::utf16leToUtf8(units.substr(0, end));
}

// The terminating zero unit is counted in every length that callers write for the result.
std::string Utf16z(const std::string& s) { return common::utf8ToUtf16le(s) + std::string(2, '\0'); }

// Filled by ReadHeader and used read-only by LoadFromStream and BuildHeader; the offsets index
// into Bytes.
struct Header {
    std::string Bytes;                               // the whole header object
    int64_t End = 0;                                 // where the data object starts
    std::vector<std::pair<size_t, size_t>> Objects;  // offset and size of each child
};

// The stream position is left after the header; LoadFromStream restores it itself.
int ReadHeader(TStream& s, Header& h) {
    const int64_t size = s.Size();
    uint8_t head[30];
    if (!s.SetPosition(0) || !s.ReadBuffer(head, 30) || std::memcmp(head, kHeader.data(), 16) != 0)
        return WMATAGLIBRARY_ERROR_NOT_ASF;
    const uint64_t length = ReadLE64(head + 16);
    // The declared header size must hold its own 30-byte fixed part and fit inside the stream, so
    // End can never point past the stream's end.
    if (length < 30 || length > uint64_t(size)) return WMATAGLIBRARY_ERROR_NOT_ASF;
    h.End = int64_t(length);
    if (!s.SetPosition(0) || !s.ReadBytes(h.Bytes, h.End) || int64_t(h.Bytes.size()) != h.End)
        return WMATAGLIBRARY_ERROR_NOT_ASF;
    // Each child starts with a 16-byte GUID and a 64-bit size; a size under 24 or past the
    // header's end fails the whole read, while fewer than 24 bytes left over after the last child
    // are ignored.
    for (size_t pos = 30; pos + 24 <= h.Bytes.size();) {
        const uint64_t n = ReadLE64(h.Bytes.data() + pos + 16);
        if (n < 24 || n > h.Bytes.size() - pos) return WMATAGLIBRARY_ERROR_NOT_ASF;
        h.Objects.emplace_back(pos, size_t(n));
        pos += size_t(n);
    }
    return WMATAGLIBRARY_SUCCESS;
}

// The records of a Metadata or Metadata Library object's body.
std::vector<Record> ReadRecords(const std::string& b, size_t at, size_t end) {
    std::vector<Record> out;
    if (at + 2 > end) return out;
    const uint16_t count = ReadLE16(b.data() + at);
    size_t pos = at + 2;
    for (uint16_t i = 0; i < count && pos + 12 <= end; ++i) {
        Record r;
        r.Language = ReadLE16(b.data() + pos);
        r.Stream = ReadLE16(b.data() + pos + 2);
        const uint16_t nameLength = ReadLE16(b.data() + pos + 4);
        r.Type = ReadLE16(b.data() + pos + 6);
        const uint32_t valueLength = ReadLE32(b.data() + pos + 8);
        pos += 12;
        // pos is at most end here, and the second test runs only once nameLength fits, so neither
        // subtraction can wrap.
        if (nameLength > end - pos || valueLength > end - pos - nameLength) break;
        r.Name = common::utf16leToUtf8(std::string_view(b).substr(pos, nameLength));
        while (!r.Name.empty() && r.Name.back() == '\0') r.Name.pop_back();
        r.Value = b.substr(pos + nameLength, valueLength);
        pos += nameLength + valueLength;
        out.push_back(std::move(r));
    }
    return out;
}

// The count and the name lengths are written as 16 bits; callers check that the record count stays
// at or under 0xFFFF before calling.
std::string WriteRecords(const Guid& g, const std::vector<Record>& records) {
    std::string body;
    AppendLE16(body, uint16_t(records.size()));
    for (const Record& r : records) {
        const std::string name = Utf16z(r.Name);
        AppendLE16(body, r.Language);
        AppendLE16(body, r.Stream);
        AppendLE16(body, uint16_t(name.size()));
        AppendLE16(body, r.Type);
        AppendLE32(body, uint32_t(r.Value.size()));
        body += name + r.Value;
    }
    std::string out = GuidBytes(g);
    AppendLE64(out, 24 + body.size());
    return out + body;
}

// A value as an ASF object stores it: the Metadata objects keep BOOL in 2 bytes.
std::string ValueFor(const TWMATagFrame& f, bool shortBool) {
    std::string v = f.IsCoverArt() ? PictureToFile(f.Stream) : f.Stream;
    if (f.Format == WMT_TYPE_BOOL) {
        const uint32_t flag = f.GetInteger() != 0;
        v.clear();
        shortBool ? AppendLE16(v, uint16_t(flag)) : AppendLE32(v, flag);
    }
    return v;
}

// The raw value is wrapped in a temporary string frame so that both sides go through the same
// GetText decoding before they are compared.
bool SameText(const TWMATagFrame& frame, const std::string& value) {
    TWMATagFrame other;
    other.Format = WMT_TYPE_STRING;
    other.Stream = value;
    return frame.GetText() == other.GetText();
}

void AddAttribute(TWMATag& tag, const std::string& name, uint16_t asfType, std::string value) {
    // An empty text is no attribute: a save would not write it.
    if (asfType == 0 && std::all_of(value.begin(), value.end(), [](char c) { return c == 0; })) return;
    // An exact description name that is already present keeps its first value. The Content
    // Description object's fields are added during the object walk, before any deferred record, so
    // they win over an extended attribute of the same name.
    if (std::any_of(std::begin(kDescriptionNames), std::end(kDescriptionNames),
                    [&](const char* n) { return name == n; }) &&
        tag.FrameExists(name) >= 0)
        return;
    // Some writers repeat a description field as an extended attribute of
    // another case ("title" beside "Title"); one copy is enough. Only the
    // field itself counts: a name lookup ignores case and would also find an
    // earlier "title", so a second one would vanish on the next load.
    for (const char* n : kDescriptionNames) {
        // Skips the exact name, which is handled above, any name that differs beyond case, and any
        // value that is not text.
        if (name == n || !common::equalsNoCase(name, n) || asfType != 0) continue;
        const auto field =
            std::find_if(tag.Frames.begin(), tag.Frames.end(), [&](const auto& f) { return f->Name == n; });
        if (field != tag.Frames.end() && SameText(**field, value)) return;
    }
    TWMATagFrame* f = tag.AddFrame(name);
    f->Format = OurType(asfType);
    // Any non-zero byte makes the flag true. A 2-byte BOOL from a Metadata object is stored as 4
    // bytes, like one from the extended description.
    if (f->Format == WMT_TYPE_BOOL) {
        const bool flag = std::any_of(value.begin(), value.end(), [](char c) { return c != 0; });
        value.clear();
        AppendLE32(value, flag);
    }
    f->Stream = f->IsCoverArt() ? PictureFromFile(value) : std::move(value);
    // Scales 0..99 to 0..255 and truncates, so 99 becomes 255 and 50 becomes 128; BuildHeader
    // scales back by 99/255 before writing.
    if (tag.NormalizeRatingTo255 && name == "WM/SharedUserRating")
        f->SetInteger(f->Format, uint64_t(double(f->GetInteger()) / 99 * 255));
}

}  // namespace

int TWMATag::LoadFromFile(const std::string& Name) {
    Clear();
    struct stat st {};
    // FFileSize is set to -1 only when the file cannot be found with stat.
    if (::stat(Name.c_str(), &st) != 0) {
        FFileSize = -1;
        return WMATAGLIBRARY_ERROR_FILE_NOT_FOUND;
    }
    auto file = TFileStream::Open(Name, TFileMode::fmOpenRead);
    if (!file) return WMATAGLIBRARY_ERROR_FILE_NOT_FOUND;
    const int result = LoadFromStream(*file);
    // FileName changes only after a successful load.
    if (result == WMATAGLIBRARY_SUCCESS) FileName = Name;
    return result;
}

int TWMATag::LoadFromStream(TStream& Stream) {
    Clear();
    // The header is parsed from a copy held in memory, so the caller's position is restored before
    // any parsing starts.
    const int64_t position = Stream.Position();
    FFileSize = Stream.Size();
    Header h;
    const int rc = ReadHeader(Stream, h);
    Stream.SetPosition(position);
    if (rc != WMATAGLIBRARY_SUCCESS) return rc;
    const std::string& b = h.Bytes;
    // Set once the header and its children have passed ReadHeader, even when no attribute is found
    // later.
    FIsASF = true;
    // The stream type GUID sits right after the 24-byte object prefix, and every matching kind
    // adds its bit. Only the first audio stream, while Channels is still 0, supplies the audio
    // values. These come from the type-specific data at +78, read as a WAVEFORMATEX layout:
    // channels at +2, sample rate at +4 and bits per sample at +14.
    auto StreamProperties = [&](size_t at, size_t size) {
        if (size < 40) return;
        const std::pair<const Guid*, unsigned> kinds[] = {
            {&kAudioMedia, skAudio},          {&kVideoMedia, skVideo},    {&kJfifMedia, skImage},
            {&kDegradableJpegMedia, skImage}, {&kCommandMedia, skScript}, {&kFileTransferMedia, skFileTransfer},
            {&kBinaryMedia, skArbitraryData}};
        for (const auto& [guid, kind] : kinds)
            if (Is(b, at + 24, *guid)) FStreamKinds |= kind;
        if (size >= 78 + 16 && Is(b, at + 24, kAudioMedia) && Channels == 0) {
            Channels = ReadLE16(b.data() + at + 78 + 2);
            SampleRate = ReadLE32(b.data() + at + 78 + 4);
            BitsPerSample = ReadLE16(b.data() + at + 78 + 14);
        }
    };
    // A stream added after the others is declared only here: a Stream
    // Properties object after the stream names and payload extensions.
    auto ExtendedStreamProperties = [&](size_t at, size_t size) {
        const size_t end = at + size;
        if (size < 88) return;
        size_t pos = at + 88;
        for (uint16_t i = 0, names = ReadLE16(b.data() + at + 84); i < names; ++i) {
            if (end - pos < 4) return;
            pos += 4 + ReadLE16(b.data() + pos + 2);
            if (pos > end) return;
        }
        for (uint16_t i = 0, systems = ReadLE16(b.data() + at + 86); i < systems; ++i) {
            if (end - pos < 22) return;
            pos += 22 + size_t(ReadLE32(b.data() + pos + 18));
            if (pos > end) return;
        }
        if (end - pos < 24 || !Is(b, pos, kStreamProperties)) return;
        const uint64_t n = ReadLE64(b.data() + pos + 16);
        if (n >= 24 && n <= end - pos) StreamProperties(pos, size_t(n));
    };
    // The description fields first, whichever object comes first in the file.
    std::vector<Record> extended, later;
    for (const auto& [at, size] : h.Objects) {
        const char* p = b.data() + at;
        // 104 bytes covers every field read here, the last being the 32-bit bitrate at +100. The
        // duration is in units of 1/10000 ms and the preroll in ms; for example, 50,000,000 with a
        // preroll of 3000 gives Duration 2000 and FPlayDuration 20,000,000.
        if (Is(b, at, kFileProperties) && size >= 104) {
            const uint64_t duration = ReadLE64(p + 64), preroll = ReadLE64(p + 80);
            // Unsigned, so that a damaged preroll cannot overflow.
            const uint64_t ms = duration / 10000;
            Duration = preroll >= ms ? 0 : int64_t(ms - preroll);
            FPlayDuration = preroll >= ms ? 0 : duration - preroll * 10000;
            FMaxBitrate = ReadLE32(p + 100);
            // Rounded to kbit/s: 128000 gives 128, and 127500 also gives 128, because lround
            // rounds halves away from zero.
            BitRate = uint32_t(std::lround(FMaxBitrate / 1000.0));
            FReportedFileSize = ReadLE64(p + 40);
            FFileFlags = ReadLE32(p + 88);
        } else if (Is(b, at, kStreamProperties)) {
            StreamProperties(at, size);
        } else if (Is(b, at, kContentEncryption) || Is(b, at, kExtendedContentEncryption)) {
            // Either encryption object only marks the file as protected; nothing inside it is
            // read.
            FProtected = true;
        } else if (Is(b, at, kCodecList) && size >= 46 && FCodecInfo.empty() && FCodecDescription.empty()) {
            // Reserved GUID, entry count, then the first entry: type, name
            // and description (lengths in UTF-16 units, zero included).
            size_t pos = at + 44;
            const size_t end = at + size;
            // A list with zero entries leaves both codec strings empty.
            if (ReadLE32(p + 40) == 0) continue;
            auto text = [&](std::string& out) {
                if (pos + 2 > end) return false;
                const size_t units = ReadLE16(b.data() + pos);
                pos += 2;
                if (2 * units > end - pos) return false;
                // Text is cut to 128 units, but pos moves past the full declared length so the
                // description is still found.
                out = FromUtf16Units(std::string_view(b).substr(pos, 2 * std::min<size_t>(units, 128)));
                pos += 2 * units;
                return true;
            };
            // Skips the entry's 2-byte type to reach the name's length.
            pos += 2;
            if (text(FCodecInfo)) text(FCodecDescription);
        } else if (Is(b, at, kContentDescription) && size >= 34) {
            size_t pos = at + 34;
            for (int i = 0; i < 5; ++i) {
                const uint16_t n = ReadLE16(p + 24 + 2 * i);
                // A length past the object's end drops that field and every one after it.
                if (n > at + size - pos) break;
                const std::string text = b.substr(pos, n);
                pos += n;
                AddAttribute(*this, kDescriptionNames[i], 0, text);
            }
        } else if (Is(b, at, kExtendedContentDescription) && size >= 26) {
            const uint16_t count = ReadLE16(p + 24);
            size_t pos = at + 26;
            for (uint16_t i = 0; i < count && pos + 2 <= at + size; ++i) {
                const uint16_t nameLength = ReadLE16(b.data() + pos);
                if (pos + 2 + nameLength + 4 > at + size) break;
                std::string name = common::utf16leToUtf8(std::string_view(b).substr(pos + 2, nameLength));
                while (!name.empty() && name.back() == '\0') name.pop_back();
                pos += 2 + nameLength;
                const uint16_t type = ReadLE16(b.data() + pos), valueLength = ReadLE16(b.data() + pos + 2);
                pos += 4;
                if (valueLength > at + size - pos) break;
                extended.push_back({0, 0, type, std::move(name), b.substr(pos, valueLength)});
                pos += valueLength;
            }
        } else if (Is(b, at, kHeaderExtension) && size >= 46) {
            // Inner objects start at +46, and the 32-bit data size at +42 is clamped to the object
            // so that a larger value cannot reach past it. Here a damaged inner object only ends
            // the walk; BuildHeader fails on the same damage.
            const size_t end = at + 46 + std::min<size_t>(ReadLE32(p + 42), size - 46);
            for (size_t pos = at + 46; pos + 24 <= end;) {
                const uint64_t n = ReadLE64(b.data() + pos + 16);
                if (n < 24 || n > end - pos) break;
                if (Is(b, pos, kMetadata) || Is(b, pos, kMetadataLibrary))
                    for (Record& r : ReadRecords(b, pos + 24, pos + size_t(n)))
                        if (r.Stream == 0 && r.Language == 0) later.push_back(std::move(r));
                if (Is(b, pos, kExtendedStreamProperties)) ExtendedStreamProperties(pos, size_t(n));
                pos += size_t(n);
            }
        }
    }
    for (Record& r : extended) AddAttribute(*this, r.Name, r.Type, std::move(r.Value));
    for (Record& r : later) AddAttribute(*this, r.Name, r.Type, std::move(r.Value));
    // True only when at least one attribute was added; stream properties alone do not count.
    Loaded = !Frames.empty();
    return WMATAGLIBRARY_SUCCESS;
}

namespace {

// The new header object, or a result code.
int BuildHeader(const TWMATag& tag, const Header& h, int64_t fileSize, std::string& out) {
    // Nothing is written here; the result goes to out only once every size check has passed, so a
    // failure leaves the caller's output untouched.
    const std::string& b = h.Bytes;
    // Where each attribute goes: the five descriptions, the extended
    // description when it fits its 16-bit sizes, else the metadata library.
    std::string description[5];
    std::string extended;
    uint16_t extendedCount = 0;
    std::vector<Record> library;
    for (const auto& f : tag.Frames) {
        // Empty values, unknown types and texts that decode to empty are dropped from the new
        // header.
        if (f->Stream.empty() || f->Format == WMT_TYPE_UNKNOWN) continue;
        if (f->Format == WMT_TYPE_STRING && f->GetText().empty()) continue;
        // Works on a copy so that rating scaling leaves the tag's own frame unchanged.
        TWMATagFrame frame = *f;
        if (tag.NormalizeRatingTo255 && frame.Name == "WM/SharedUserRating")
            frame.SetInteger(frame.Format, uint64_t(double(frame.GetInteger()) / 255 * 99));
        const auto slot = std::find_if(std::begin(kDescriptionNames), std::end(kDescriptionNames),
                                       [&](const char* n) { return frame.Name == n; });
        // A description field whose stored value is 0xFFFE bytes or longer falls through and is
        // written as an extended attribute instead.
        if (slot != std::end(kDescriptionNames) && frame.Format == WMT_TYPE_STRING && frame.Stream.size() < 0xFFFE) {
            description[slot - std::begin(kDescriptionNames)] = Utf16z(frame.GetText());
            continue;
        }
        const std::string name = Utf16z(frame.Name);
        const std::string value = ValueFor(frame, false);
        // Its count is 16 bits too: the 65536th attribute goes to the library.
        if (frame.Format != WMT_TYPE_GUID && name.size() <= 0xFFFF && value.size() <= 0xFFFF &&
            extendedCount < 0xFFFF) {
            AppendLE16(extended, uint16_t(name.size()));
            extended += name;
            AppendLE16(extended, AsfType(frame.Format));
            AppendLE16(extended, uint16_t(value.size()));
            extended += value;
            ++extendedCount;
            continue;
        }
        if (name.size() > 0xFFFF || value.size() > 0xFFFFFFFFu) return WMATAGLIBRARY_ERROR_VALUE_TOO_LARGE;
        // The value is built again with a 2-byte BOOL for the library record.
        library.push_back({0, 0, AsfType(frame.Format), frame.Name, ValueFor(frame, true)});
    }

    std::string children;
    uint32_t count = 0;
    bool haveExtension = false;
    // Children keep their order. Both description objects are dropped here and written fresh at
    // the end.
    for (const auto& [at, size] : h.Objects) {
        if (Is(b, at, kContentDescription) || Is(b, at, kExtendedContentDescription)) continue;
        if (Is(b, at, kHeaderExtension) && size >= 46) {
            // Its other objects stay; records of streams or languages too.
            const size_t end = at + 46 + std::min<size_t>(ReadLE32(b.data() + at + 42), size - 46);
            std::string inner;
            std::vector<Record> metadata, keptLibrary;
            for (size_t pos = at + 46; pos + 24 <= end;) {
                const uint64_t n = ReadLE64(b.data() + pos + 16);
                // Damage inside an extension fails the save instead of dropping the objects after
                // it.
                if (n < 24 || n > end - pos) return WMATAGLIBRARY_ERROR_NOT_ASF;
                if (Is(b, pos, kMetadata) || Is(b, pos, kMetadataLibrary)) {
                    // Whole-file records are dropped because the frames replace them; records of a
                    // stream or language stay in the kind of object they came from.
                    for (Record& r : ReadRecords(b, pos + 24, pos + size_t(n)))
                        if (r.Stream != 0 || r.Language != 0)
                            (Is(b, pos, kMetadata) ? metadata : keptLibrary).push_back(std::move(r));
                } else {
                    inner.append(b, pos, size_t(n));
                }
                pos += size_t(n);
            }
            // The attributes go into the first extension only.
            if (!haveExtension) keptLibrary.insert(keptLibrary.end(), library.begin(), library.end());
            if (metadata.size() > 0xFFFF || keptLibrary.size() > 0xFFFF) return WMATAGLIBRARY_ERROR_VALUE_TOO_LARGE;
            if (!metadata.empty()) inner += WriteRecords(kMetadata, metadata);
            if (!keptLibrary.empty()) inner += WriteRecords(kMetadataLibrary, keptLibrary);
            // The original GUID is copied, then the new size, the 18 bytes from +24 and the new
            // 32-bit data size, which together rebuild the 46-byte fixed part.
            std::string ext = b.substr(at, 16);
            AppendLE64(ext, 46 + inner.size());
            ext.append(b, at + 24, 18);
            AppendLE32(ext, uint32_t(inner.size()));
            children += ext + inner;
            ++count;
            haveExtension = true;
            continue;
        }
        std::string object = b.substr(at, size);
        // The file size is zeroed here and patched once the new header length is known.
        if (Is(b, at, kFileProperties) && size >= 48) WriteLE64(object.data() + 40, 0);  // set below
        children += object;
        ++count;
    }
    // With no extension in the file, a new one holding only the library records is added after the
    // kept objects.
    if (!haveExtension && !library.empty()) {
        if (library.size() > 0xFFFF) return WMATAGLIBRARY_ERROR_VALUE_TOO_LARGE;
        const std::string inner = WriteRecords(kMetadataLibrary, library);
        children += GuidBytes(kHeaderExtension);
        AppendLE64(children, 46 + inner.size());
        children += GuidBytes(kReserved1);
        AppendLE16(children, 6);
        AppendLE32(children, uint32_t(inner.size()));
        children += inner;
        ++count;
    }
    // Written only when at least one field is set; an unset field is given length 0.
    if (std::any_of(std::begin(description), std::end(description), [](const auto& d) { return !d.empty(); })) {
        std::string cd = GuidBytes(kContentDescription);
        std::string body;
        // All five lengths come first and then the texts, matching how LoadFromStream reads them.
        for (const auto& d : description) AppendLE16(body, uint16_t(d.size()));
        for (const auto& d : description) body += d;
        AppendLE64(cd, 24 + body.size());
        children += cd + body;
        ++count;
    }
    if (extendedCount > 0) {
        std::string ecd = GuidBytes(kExtendedContentDescription);
        AppendLE64(ecd, 26 + extended.size());
        AppendLE16(ecd, extendedCount);
        children += ecd + extended;
        ++count;
    }
    // The GUID, the new size and a 32-bit child count, then the two bytes at +28 copied from the
    // old header.
    out = GuidBytes(kHeader);
    AppendLE64(out, 30 + children.size());
    AppendLE32(out, count);
    out.append(b, 28, 2);
    out += children;
    // The file properties carry the size of the whole file.
    const uint64_t total = uint64_t(fileSize - h.End) + out.size();
    // Each child here was written with its own correct size, so the walk visits every one of them.
    for (size_t pos = 30; pos + 24 <= out.size();) {
        const uint64_t n = ReadLE64(out.data() + pos + 16);
        if (Is(out, pos, kFileProperties) && n >= 48) WriteLE64(out.data() + pos + 40, total);
        pos += size_t(n);
    }
    return WMATAGLIBRARY_SUCCESS;
}

}  // namespace

int TWMATag::SaveToFile(const std::string& Name) {
    try {
        // realpath resolves links and relative parts; when it fails, the given name is used as it
        // stands.
        char* real = ::realpath(Name.c_str(), nullptr);
        const std::string path = real ? real : Name;
        std::free(real);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return WMATAGLIBRARY_ERROR_FILE_NOT_FOUND;
        // A file with no write bit for owner, group or others is refused before anything is opened
        // for writing.
        if ((st.st_mode & 0222) == 0) return WMATAGLIBRARY_ERROR_READ_ONLY;
        common::removeStaleTemporaries(path);
        auto file = TFileStream::Open(path, TFileMode::fmOpenReadWrite);
        if (!file) return WMATAGLIBRARY_ERROR_FILE_NOT_FOUND;
        Header h;
        if (int rc = ReadHeader(*file, h); rc != WMATAGLIBRARY_SUCCESS) return rc;
        const int64_t size = file->Size();
        std::string header;
        // The whole new header is built before the file is touched, so a BuildHeader error leaves
        // the file unchanged.
        if (int rc = BuildHeader(*this, h, size, header); rc != WMATAGLIBRARY_SUCCESS) return rc;
        // The callback writes the new header, then copies everything after the old header from the
        // file still open for reading; any failure returns -1, and every non-zero result becomes
        // WMATAGLIBRARY_ERROR.
        int rc = ReplaceFileThroughTemp(path, [&](TFileStream& out) {
            if (!out.WriteBuffer(header.data(), int64_t(header.size()))) return -1;
            return file->SetPosition(h.End) && out.CopyFrom(*file, size - h.End) == size - h.End ? 0 : -1;
        });
        if (rc != 0) return WMATAGLIBRARY_ERROR;
        // Access and modification times come from the stat taken before the save; a failed
        // utimensat does not change the result.
        if (PreserveFileDateTime) {
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
        return WMATAGLIBRARY_SUCCESS;
    } catch (...) {
        return WMATAGLIBRARY_ERROR;
    }
}

int TWMATag::SaveToStream(TStream& Stream) {
    try {
        Header h;
        if (int rc = ReadHeader(Stream, h); rc != WMATAGLIBRARY_SUCCESS) return rc;
        const int64_t size = Stream.Size();
        std::string header;
        if (int rc = BuildHeader(*this, h, size, header); rc != WMATAGLIBRARY_SUCCESS) return rc;
        // The new content is assembled in memory before the stream is overwritten, because the new
        // header can be longer than the old one and would otherwise cover bytes not yet copied.
        TMemoryStream whole(header);
        // Moves to the end so that the copy appends after the header bytes instead of writing over
        // them.
        whole.Seek(0, TSeekOrigin::soEnd);
        // When the header fills the whole stream, there is nothing to copy.
        if (size > h.End && (!Stream.SetPosition(h.End) || whole.CopyFrom(Stream, size - h.End) != size - h.End))
            return WMATAGLIBRARY_ERROR;
        // SetSize truncates the stream when the new content is shorter than the old.
        if (!Stream.SetPosition(0) || !whole.SaveToStream(Stream) || !Stream.SetSize(whole.GetSizeConst()))
            return WMATAGLIBRARY_ERROR;
        // The stream is left at position 0 on success.
        Stream.SetPosition(0);
        return WMATAGLIBRARY_SUCCESS;
    } catch (...) {
        return WMATAGLIBRARY_ERROR;
    }
}

}  // namespace tags
