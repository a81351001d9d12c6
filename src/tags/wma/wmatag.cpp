// Attribute values, the frame list and pictures.
#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "tags/core/bytes.h"
#include "tags/wma/wmataglibrary.h"

namespace tags {

namespace {

// UTF-16LE units up to the end, zero units dropped.
std::string FromUtf16(std::string_view bytes) {
    // Keeps each two-byte unit that is not zero and converts the rest, so terminators and zero
    // padding anywhere vanish and a trailing odd byte is ignored; for example the bytes 'A',0,0,0
    // give "A".
    std::string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] || bytes[i + 1]) units.append(bytes.substr(i, 2));
    return common::utf16leToUtf8(units);
}

// One zero-terminated UTF-16LE string at pos; pos moves past its terminator.
// False when the value ends before a terminator.
bool TakeUtf16(const std::string& b, size_t& pos, std::string& text) {
    // Scans in two-byte steps from pos, so a terminator is only recognised at the same parity as
    // pos; on false, pos and text are left untouched.
    size_t end = pos;
    while (end + 1 < b.size() && (b[end] || b[end + 1])) end += 2;
    if (end + 1 >= b.size()) return false;
    text = common::utf16leToUtf8(std::string_view(b).substr(pos, end - pos));
    pos = end + 2;
    return true;
}

bool SameName(const std::string& a, const std::string& b) { return common::toUpper(a) == common::toUpper(b); }

}  // namespace

// --- frames -----------------------------------------------------------------------

std::string TWMATagFrame::GetText() const {
    // The two zero bytes that SetText appends are dropped here by FromUtf16, so text round-trips
    // without a trailing terminator.
    if (Format == WMT_TYPE_STRING) return FromUtf16(Stream);
    // The first three GUID fields are read little-endian and the last eight bytes in stored order;
    // a GUID value of any other length falls through to GetInteger, which gives 0, so it reads as
    // "0".
    if (Format == WMT_TYPE_GUID && Stream.size() == 16) {
        const auto* g = reinterpret_cast<const uint8_t*>(Stream.data());
        // The braced form is 38 characters plus the terminator, so 40 bytes suffice.
        char buf[40];
        std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", ReadLE32(g),
                      ReadLE16(g + 4), ReadLE16(g + 6), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
        return buf;
    }
    if (Format == WMT_TYPE_BINARY || Format == WMT_TYPE_UNKNOWN) return {};
    // Only DWORD, BOOL, QWORD and WORD reach here with a real number.
    return std::to_string(GetInteger());
}

void TWMATagFrame::SetText(const std::string& Text) {
    Format = WMT_TYPE_STRING;
    Stream = common::utf8ToUtf16le(Text) + std::string(2, '\0');
}

uint64_t TWMATagFrame::GetInteger() const {
    const char* p = Stream.data();
    switch (Format) {
    case WMT_TYPE_DWORD:
    // A DWORD or BOOL value of only two bytes is still read as a 16-bit number; anything shorter
    // reads as 0.
    case WMT_TYPE_BOOL: return Stream.size() >= 4 ? ReadLE32(p) : Stream.size() >= 2 ? ReadLE16(p) : 0;
    case WMT_TYPE_QWORD: return Stream.size() >= 8 ? ReadLE64(p) : 0;
    case WMT_TYPE_WORD: return Stream.size() >= 2 ? ReadLE16(p) : 0;
    default: return 0;
    }
}

bool TWMATagFrame::SetInteger(WMT_ATTR_DATATYPE Type, uint64_t Value) {
    // The bytes are emptied before the type is checked, so on false the frame keeps its old Format
    // with an empty value.
    Stream.clear();
    switch (Type) {
    case WMT_TYPE_DWORD:
    // BOOL is stored as 0 or 1 in four bytes; DWORD keeps only the low 32 bits, so 0x100000005 is
    // stored as 5.
    case WMT_TYPE_BOOL: AppendLE32(Stream, uint32_t(Type == WMT_TYPE_BOOL ? Value != 0 : Value)); break;
    case WMT_TYPE_QWORD: AppendLE64(Stream, Value); break;
    case WMT_TYPE_WORD: AppendLE16(Stream, uint16_t(Value)); break;
    default: return false;
    }
    Format = Type;
    return true;
}

// Splits the value at the two-byte separator that SetList writes; fields alternate name and value,
// and each pair is appended to List (not cleared first) as "name=value".
void TWMATagFrame::GetList(std::vector<std::string>& List) const {
    std::vector<std::string> fields;
    std::string units;
    for (size_t i = 0; i + 1 < Stream.size(); i += 2) {
        // The separator is matched only at even offsets, so it cannot be mistaken for the second
        // half of one character and the first half of the next.
        if (Stream[i] == '\x0D' && Stream[i + 1] == '\x0A') {
            fields.push_back(FromUtf16(units));
            units.clear();
        } else {
            units.append(Stream, i, 2);
        }
    }
    // A last field without a closing separator is still kept.
    if (!units.empty()) fields.push_back(FromUtf16(units));
    // Pairs with a blank name or value are skipped, and an odd last field is dropped; for example
    // "A", "1", "B" gives just "A=1".
    for (size_t i = 0; i + 1 < fields.size(); i += 2)
        if (!common::trimmed(fields[i]).empty() && !common::trimmed(fields[i + 1]).empty())
            List.push_back(fields[i] + "=" + fields[i + 1]);
}

void TWMATagFrame::SetList(const std::vector<std::string>& List) {
    Format = WMT_TYPE_STRING;
    Stream.clear();
    for (const std::string& entry : List) {
        // Only the first '=' splits, so "a=b=c" keeps "b=c" as the value; an entry without '='
        // gets an empty value, which GetList will skip.
        const size_t eq = entry.find('=');
        Stream += common::utf8ToUtf16le(entry.substr(0, eq)) + "\x0D\x0A";
        Stream += common::utf8ToUtf16le(eq == std::string::npos ? "" : entry.substr(eq + 1)) + "\x0D\x0A";
    }
}

// --- the list ---------------------------------------------------------------------

int64_t TWMATag::FrameExists(const std::string& Name) const {
    // Case-insensitive, first match wins; -1 lets DeleteFrameByName fail through DeleteFrame's
    // range check.
    for (size_t i = 0; i < Frames.size(); ++i)
        if (common::equalsNoCase(Frames[i]->Name, Name)) return int64_t(i);
    return -1;
}

TWMATagFrame* TWMATag::AddFrame(const std::string& Name) {
    // Never checks for an existing frame of that name, so duplicates are possible.
    Frames.push_back(std::make_unique<TWMATagFrame>());
    Frames.back()->Name = Name;
    return Frames.back().get();
}

bool TWMATag::DeleteFrame(int64_t Index) {
    if (Index < 0 || Index >= Count()) return false;
    Frames.erase(Frames.begin() + Index);
    return true;
}

bool TWMATag::DeleteFrameByName(const std::string& Name) { return DeleteFrame(FrameExists(Name)); }

// FFileSize, NormalizeRatingTo255 and PreserveFileDateTime keep their values.
void TWMATag::Clear() {
    Frames.clear();
    FileName.clear();
    Loaded = false;
    Duration = 0, BitRate = 0, Channels = 0, BitsPerSample = 0, SampleRate = 0;
    FCodecInfo.clear(), FCodecDescription.clear();
    FStreamKinds = 0;
    FFileFlags = 0, FReportedFileSize = 0, FMaxBitrate = 0, FPlayDuration = 0;
    FIsASF = false, FProtected = false;
}

uint64_t TWMATag::GetNumberOfFrames() const {
    if (FStreamKinds != skAudio || SampleRate == 0) return 0;
    // FPlayDuration is in 100 ns units, so samples are duration × rate / 10,000,000, rounded to
    // nearest: 30 s is 300,000,000 units, × 44,100 plus 5,000,000, divided by 10,000,000, gives
    // 1,323,000. Any stream kind besides audio gives 0.
    return (FPlayDuration * SampleRate + 5000000) / 10000000;
}

bool TWMATag::Assign(const TWMATag& Source) {
    // Without this guard, Clear would empty the source before it is copied.
    if (&Source == this) return true;
    Clear();
    FileName = Source.FileName;
    Loaded = Source.Loaded;
    // Each frame is copied into a new object, so the two tags share no frames.
    for (const auto& f : Source.Frames) Frames.push_back(std::make_unique<TWMATagFrame>(*f));
    Duration = Source.Duration, BitRate = Source.BitRate, Channels = Source.Channels;
    BitsPerSample = Source.BitsPerSample, SampleRate = Source.SampleRate;
    FCodecInfo = Source.FCodecInfo, FCodecDescription = Source.FCodecDescription;
    FStreamKinds = Source.FStreamKinds;
    FFileFlags = Source.FFileFlags, FReportedFileSize = Source.FReportedFileSize;
    FMaxBitrate = Source.FMaxBitrate, FPlayDuration = Source.FPlayDuration;
    FIsASF = Source.FIsASF, FProtected = Source.FProtected;
    return true;
}

void TWMATag::ReSetAlreadyParsedState() {
    for (auto& f : Frames) f->AlreadyParsed = false;
}

std::string TWMATag::GetText(const std::string& Name) const {
    for (const auto& f : Frames)
        if (SameName(f->Name, Name)) return f->GetText();
    return {};
}

void TWMATag::SetText(const std::string& Name, const std::string& Text) {
    for (size_t i = 0; i < Frames.size(); ++i) {
        if (!SameName(Frames[i]->Name, Name)) continue;
        // Only the first frame of that name is changed or deleted; later ones of the same name
        // stay.
        if (Text.empty()) DeleteFrame(int64_t(i));
        else Frames[i]->SetText(Text);
        return;
    }
    if (!Text.empty()) AddFrame(Name)->SetText(Text);
}

uint64_t TWMATag::GetInteger(const std::string& Name) const {
    for (const auto& f : Frames)
        if (SameName(f->Name, Name)) return f->GetInteger();
    return 0;
}

void TWMATag::SetInteger(const std::string& Name, WMT_ATTR_DATATYPE Type, uint64_t Value) {
    for (const auto& f : Frames)
        if (SameName(f->Name, Name)) {
            f->SetInteger(Type, Value);
            return;
        }
    // A new frame is added even when SetInteger rejects the type, leaving it with an empty value.
    AddFrame(Name)->SetInteger(Type, Value);
}

// --- pictures: 17 bytes (MIME address, type, description address, data length,
// data address), the MIME type and description in UTF-16LE with their
// terminators, the data; addresses count from the start of the value.

int TWMATag::CoverArtCount() const {
    // A "WM/Picture" that is not binary is not counted.
    return int(std::count_if(Frames.begin(), Frames.end(), [](const auto& f) { return f->IsCoverArt(); }));
}

int64_t TWMATag::GetFrameIndexOfCoverArtIndex(int Index) const {
    for (size_t i = 0; i < Frames.size(); ++i)
        if (Frames[i]->IsCoverArt() && Index-- == 0) return int64_t(i);
    return -1;
}

int64_t TWMATag::AddCoverArtFrame(const std::string& Picture, const std::string& MIMEType,
                                  const std::string& Description, uint8_t PictureType) {
    // The frame is appended, so its position is Count() - 1; note SetCoverArtFrame takes the MIME
    // type last.
    AddFrame("WM/Picture");
    SetCoverArtFrame(Count() - 1, Picture, Description, PictureType, MIMEType);
    return Count() - 1;
}

bool TWMATag::SetCoverArtFrame(int64_t Index, const std::string& Picture, const std::string& Description,
                               uint8_t PictureType, const std::string& MIMEType) {
    if (Index < 0 || Index >= Count()) return false;
    TWMATagFrame& f = *Frames[size_t(Index)];
    f.Format = WMT_TYPE_BINARY;
    const std::string mime = common::utf8ToUtf16le(MIMEType) + std::string(2, '\0');
    const std::string desc = common::utf8ToUtf16le(Description) + std::string(2, '\0');
    std::string& v = f.Stream;
    v.clear();
    // Header bytes: 0–3 MIME address, 4 type, 5–8 description address, 9–12 data length, 13–16
    // data address. With MIME "image/png" (20 bytes with terminator) and an empty description (2
    // bytes), the description sits at 37 and the data at 39.
    AppendLE32(v, 17);
    v += char(PictureType);
    AppendLE32(v, uint32_t(17 + mime.size()));
    AppendLE32(v, uint32_t(Picture.size()));
    AppendLE32(v, uint32_t(17 + mime.size() + desc.size()));
    v += mime + desc + Picture;
    return true;
}

namespace {

// The fields of a picture value and where its data starts; false when the
// value is no picture, or a text or the data runs past the end.
bool ReadPicture(const TWMATagFrame& f, std::string& MIMEType, uint8_t& PictureType, std::string& Description,
                 size_t& data, uint32_t& length) {
    // The stored addresses are not used; the strings are walked from byte 17 instead.
    if (f.Format != WMT_TYPE_BINARY || f.Stream.size() < 17) return false;
    const std::string& v = f.Stream;
    PictureType = uint8_t(v[4]);
    length = ReadLE32(v.data() + 9);
    data = 17;
    // TakeUtf16 leaves data at most the value's size, so the subtraction cannot wrap; bytes after
    // the picture data are ignored.
    return TakeUtf16(v, data, MIMEType) && TakeUtf16(v, data, Description) && length <= v.size() - data;
}

}  // namespace

bool TWMATag::GetCoverArtFromFrame(int64_t Index, std::string& Picture, std::string& MIMEType, uint8_t& PictureType,
                                   std::string& Description) const {
    size_t data = 0;
    uint32_t length = 0;
    if (Index < 0 || Index >= Count() ||
        !ReadPicture(*Frames[size_t(Index)], MIMEType, PictureType, Description, data, length))
        return false;
    Picture = Frames[size_t(Index)]->Stream.substr(data, length);
    return true;
}

bool TWMATag::GetCoverArtInfo(int64_t Index, std::string& MIMEType, int64_t& CoverArtSize, std::string& Description,
                              uint8_t& PictureType) const {
    size_t data = 0;
    uint32_t length = 0;
    if (Index < 0 || Index >= Count() ||
        !ReadPicture(*Frames[size_t(Index)], MIMEType, PictureType, Description, data, length))
        return false;
    CoverArtSize = length;
    return true;
}

int64_t TWMATag::GetAttribIndex(const std::string& Name) const {
    for (size_t i = 0; i < Frames.size(); ++i)
        if (Frames[i]->Name == Name) return int64_t(i);
    return -1;
}

void TWMATag::DeleteAllCoverArts() {
    std::erase_if(Frames, [](const auto& f) { return f->IsCoverArt(); });
}

int64_t TWMATag::CalculateTagSize() const {
    int64_t size = 0;
    // Per frame: the value bytes, twice the name's byte count, and 7 more; a 5-byte name with a
    // 12-byte value adds 29.
    for (const auto& f : Frames) size += int64_t(f->Stream.size() + 2 * f->Name.size() + 7);
    return size;
}

}  // namespace tags
