// INFO items, the fields of "bext" and "cart", and the list of items.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "tags/core/bytes.h"
#include "tags/wav/wavtaglibrary.h"

namespace tags {

namespace {

// UTF-8 as it is; anything else was written in the legacy code page.
std::string Decode(std::string_view bytes) {
    return common::isValidUtf8(bytes) ? std::string(bytes) : common::legacyToUtf8(bytes);
}

// The longest leading part of a UTF-8 text, cut between characters, that fits.
std::string CutToFit(const std::string& text, size_t width) {
    if (text.size() <= width) return text;
    // Starting at the width, steps back over continuation bytes (10xxxxxx) so the cut falls where
    // a character begins. For example, "aé" (61 C3 A9) cut to width 2 looks at byte 2 (A9), steps
    // back to byte 1 (C3, which starts a character) and returns "a".
    size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

std::string WithoutTrailingZeros(std::string_view s) {
    // Drops only trailing zero bytes, so "AB\0\0" gives "AB". A zero inside the text stays, so
    // "A\0B\0" gives "A\0B".
    size_t end = s.size();
    while (end > 0 && s[end - 1] == '\0') --end;
    return std::string(s.substr(0, end));
}

// clang-format off
const std::vector<TFixedChunk::Field>& BextFields() {
    // Each entry gives the name, byte offset, width and kind. 't' is zero-padded text, 'u' a
    // little-endian unsigned number, 's' a signed 16-bit number, 'h' bytes shown as hex. The
    // offsets run without gaps up to 602, the fixed size that TBEXT passes to its base.
    static const std::vector<TFixedChunk::Field> f = {
        {"Description", 0, 256, 't'}, {"Originator", 256, 32, 't'}, {"OriginatorReference", 288, 32, 't'},
        {"OriginationDate", 320, 10, 't'}, {"OriginationTime", 330, 8, 't'}, {"TimeReference", 338, 8, 'u'},
        {"Version", 346, 2, 'u'}, {"UMID", 348, 64, 'h'}, {"LoudnessValue", 412, 2, 's'},
        {"LoudnessRange", 414, 2, 's'}, {"MaxTruePeakLevel", 416, 2, 's'}, {"MaxMomentaryLoudness", 418, 2, 's'},
        {"MaxShortTermLoudness", 420, 2, 's'}, {"Reserved", 422, 180, 't'}};
    return f;
}

const std::vector<TFixedChunk::Field>& CartFields() {
    // The layout ends at 2048 (URL at 1024, plus 1024 bytes), the fixed size TCART passes to its
    // base. The eight 'p' post timers sit at 684 + 8 × index, which GetPostTimer and SetPostTimer
    // also use directly.
    static const std::vector<TFixedChunk::Field> f = {
        {"Version", 0, 4, 't'}, {"Title", 4, 64, 't'}, {"Artist", 68, 64, 't'}, {"CutID", 132, 64, 't'},
        {"ClientID", 196, 64, 't'}, {"Category", 260, 64, 't'}, {"Classification", 324, 64, 't'},
        {"OutCue", 388, 64, 't'}, {"StartDate", 452, 10, 't'}, {"StartTime", 462, 8, 't'},
        {"EndDate", 470, 10, 't'}, {"EndTime", 480, 8, 't'}, {"ProducerAppID", 488, 64, 't'},
        {"ProducerAppVersion", 552, 64, 't'}, {"UserDef", 616, 64, 't'}, {"LevelReference", 680, 4, 'u'},
        {"PostTimer0", 684, 8, 'p'}, {"PostTimer1", 692, 8, 'p'}, {"PostTimer2", 700, 8, 'p'},
        {"PostTimer3", 708, 8, 'p'}, {"PostTimer4", 716, 8, 'p'}, {"PostTimer5", 724, 8, 'p'},
        {"PostTimer6", 732, 8, 'p'}, {"PostTimer7", 740, 8, 'p'}, {"Reserved", 748, 276, 't'},
        {"URL", 1024, 1024, 't'}};
    return f;
}
// clang-format on

uint64_t ParseUnsigned(const std::string& s) {
    // Trims the text, reads decimal digits and stops at the first non-digit. So "  42abc" gives
    // 42, while "x" or "" gives 0.
    uint64_t v = 0;
    for (char c : common::trimmed(s)) {
        if (c < '0' || c > '9') return v;
        // Each digit shifts the value left one decimal place; "305" builds 3, 30, 305.
        v = v * 10 + uint64_t(c - '0');
    }
    return v;
}

int64_t ParseSigned(const std::string& s) {
    // A leading '-' negates whatever digits follow it, so "-12" gives -12. Without the sign the
    // text is read as unsigned.
    std::string t = common::trimmed(s);
    if (!t.empty() && t[0] == '-') return -int64_t(ParseUnsigned(t.substr(1)));
    return int64_t(ParseUnsigned(t));
}

}  // namespace

// --- INFO items -------------------------------------------------------------------

std::string TWAVTagFrame::GetText() const { return Decode(WithoutTrailingZeros(Data)); }

void TWAVTagFrame::SetText(const std::string& Text) {
    // Empty text leaves Data empty and Format as it was, and RemoveEmptyFrames drops such an item
    // before a save. Any other text is stored with one terminating zero, so "Rock" becomes 5
    // bytes.
    Data.clear();
    if (Text.empty()) return;
    Data = Text + '\0';
    Format = wffText;
}

void TWAVTagFrame::GetList(std::vector<std::string>& List) const {
    // The data holds names and values in turn, split at CRLF. Each pair is appended to List, which
    // is not cleared first, as "name=value". A last field without a partner is dropped, so
    // "A\r\nB\r\nC" adds only "A=B".
    const std::string text = WithoutTrailingZeros(Data);
    std::vector<std::string> fields;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        fields.push_back(Decode(std::string_view(text).substr(pos, end - pos)));
        pos = end + 2;
    }
    for (size_t i = 0; i + 1 < fields.size(); i += 2) List.push_back(fields[i] + "=" + fields[i + 1]);
}

// --- fixed chunks -----------------------------------------------------------------

TFixedChunk::TFixedChunk(int size, const std::vector<Field>& fields, std::string extraName)
    : Fixed(size_t(size), '\0'), FFields(fields), FExtraName(std::move(extraName)) {}

// The fixed sizes match the ends of the field tables. In a loaded chunk, any bytes past them go to
// Extra, which is reached under the name CodingHistory or TagText.
TBEXT::TBEXT() : TFixedChunk(602, BextFields(), "CodingHistory") {}
TCART::TCART() : TFixedChunk(2048, CartFields(), "TagText") {}

void TFixedChunk::Clear() {
    // Zeroes the fixed part but keeps its length, since Get, Set and the post-timer methods index
    // into it by offset.
    std::fill(Fixed.begin(), Fixed.end(), '\0');
    Extra.clear();
    Loaded = false;
}

bool TFixedChunk::Have() const {
    // A chunk counts as present when it has any extra text or any non-zero fixed byte.
    // CreateTagChunks writes only such chunks, so setting every field to empty drops the chunk
    // from a save.
    return !Extra.empty() || std::any_of(Fixed.begin(), Fixed.end(), [](char c) { return c != '\0'; });
}

int64_t TFixedChunk::CalculateSize() const {
    // Adds the fixed and extra bytes, plus one for a terminating zero when the extra text lacks
    // one, then rounds up to even. A bext with "abc" gives 602+3+1 = 606. With "ab" it gives
    // 602+2+1 = 605, which rounds to 606.
    int64_t size = int64_t(Fixed.size() + Extra.size());
    if (!Extra.empty() && Extra.back() != '\0') ++size;
    return size + (size & 1);
}

const std::vector<std::string>& TFixedChunk::FieldNames() const {
    // Each list is built on first use and shared by every chunk of its kind. The bext list leaves
    // out its Reserved field; the cart list keeps it. Both lists end with the extra field's name.
    if (FExtraName == "CodingHistory") {
        static std::vector<std::string> bext;
        if (bext.empty()) {
            for (const Field& f : FFields)
                if (std::string_view(f.name) != "Reserved") bext.push_back(f.name);
            bext.push_back(FExtraName);
        }
        return bext;
    }
    static std::vector<std::string> cart;
    if (cart.empty()) {
        for (const Field& f : FFields) cart.push_back(f.name);
        cart.push_back(FExtraName);
    }
    return cart;
}

std::string TFixedChunk::Get(std::string_view name) const {
    // Extra comes back whole, minus trailing zeros. A name that matches no field gives an empty
    // string.
    if (name == FExtraName) return Decode(WithoutTrailingZeros(Extra));
    for (const Field& f : FFields) {
        if (name != f.name) continue;
        const char* p = Fixed.data() + f.offset;
        switch (f.kind) {
        // Text stops at the first zero or at the field width, so a field filled to its full width
        // needs no terminator.
        case 't': return Decode(std::string_view(p, strnlen(p, size_t(f.width))));
        case 'u': return std::to_string(f.width == 8 ? ReadLE64(p) : f.width == 4 ? ReadLE32(p) : ReadLE16(p));
        case 's': return std::to_string(int16_t(ReadLE16(p)));
        case 'h': {
            // Version 0 has no UMID.
            if (ReadLE16(Fixed.data() + 346) == 0) return {};
            std::string out;
            char hex[4];
            // Each byte becomes two upper-case hex digits, with single spaces between bytes; bytes
            // 0A FF give "0A FF".
            for (int i = 0; i < f.width; ++i) {
                std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(p[i]));
                out += (i ? " " : "") + std::string(hex);
            }
            return out;
        }
        case 'p': {
            const std::string usage(p, strnlen(p, 4));
            // A timer with no usage text and a value of 0 reads as empty. Otherwise the usage and
            // the decimal value are joined by a space, such as "ABCD 1500", the same form Set
            // parses.
            if (usage.empty() && ReadLE32(p + 4) == 0) return {};
            return Decode(usage) + " " + std::to_string(ReadLE32(p + 4));
        }
        }
    }
    return {};
}

bool TFixedChunk::Set(std::string_view name, const std::string& value) {
    if (name == FExtraName) {
        // The value is stored exactly as given. CalculateSize and CreateTagChunks add the
        // terminating zero and the pad byte when the chunk is written.
        Extra = value;
        return true;
    }
    for (const Field& f : FFields) {
        if (name != f.name) continue;
        char* p = Fixed.data() + f.offset;
        // The whole field is zeroed first, so a shorter new value leaves none of the old bytes
        // behind.
        std::memset(p, 0, size_t(f.width));
        switch (f.kind) {
        case 't': {
            // Text longer than the field is cut at a character boundary. Text that exactly fills
            // the field is stored with no terminator.
            const std::string text = CutToFit(value, size_t(f.width));
            std::memcpy(p, text.data(), text.size());
            break;
        }
        case 'u':
            // Text without digits stores 0. Larger numbers are cut to the field width, so "70000"
            // in a 2-byte field stores 70000 − 65536 = 4464.
            if (f.width == 8) WriteLE64(p, ParseUnsigned(value));
            else if (f.width == 4) WriteLE32(p, uint32_t(ParseUnsigned(value)));
            else WriteLE16(p, uint16_t(ParseUnsigned(value)));
            break;
        // The number is stored as two's complement in 16 bits, so "-3" is written as FD FF.
        case 's': WriteLE16(p, uint16_t(int16_t(ParseSigned(value)))); break;
        case 'h': {
            // Parses hex tokens separated by spaces into consecutive bytes, up to the field width.
            // Bytes not given stay zero, so "0A FF" sets only the first two.
            int i = 0;
            for (size_t pos = 0; pos < value.size() && i < f.width; ++i) {
                size_t end = value.find(' ', pos);
                if (end == std::string::npos) end = value.size();
                p[i] = char(std::strtoul(value.substr(pos, end - pos).c_str(), nullptr, 16));
                pos = end + 1;
            }
            break;
        }
        case 'p': {
            // Takes up to four bytes before the first space as the usage and the digits after it
            // as the value. With no space, the first four bytes become the usage and the value is
            // 0.
            const size_t blank = value.find(' ');
            const std::string usage = value.substr(0, std::min<size_t>(blank, 4));
            std::memcpy(p, usage.data(), usage.size());
            WriteLE32(p + 4, uint32_t(ParseUnsigned(blank == std::string::npos ? "" : value.substr(blank + 1))));
            break;
        }
        }
        return true;
    }
    // No field has this name, so nothing was changed.
    return false;
}

uint64_t TFixedChunk::Number(int offset, int width) const {
    const char* p = Fixed.data() + offset;
    // Width 8 or 4 reads that many bytes; any other width reads 2.
    return width == 8 ? ReadLE64(p) : width == 4 ? ReadLE32(p) : ReadLE16(p);
}

void TFixedChunk::SetNumber(int offset, int width, uint64_t value) {
    char* p = Fixed.data() + offset;
    if (width == 8) WriteLE64(p, value);
    else if (width == 4) WriteLE32(p, uint32_t(value));
    else WriteLE16(p, uint16_t(value));
}

// --- cart post timers: 4 usage bytes and a 32-bit value each, from offset 684 ---

bool TCART::GetPostTimer(int Index, TCART_TIMER& Timer) const {
    // Only indexes 0 to 7 exist; any other index leaves Timer untouched and returns false.
    if (Index < 0 || Index > 7) return false;
    const char* p = Fixed.data() + 684 + 8 * Index;
    Timer.Usage = Decode(std::string_view(p, strnlen(p, 4)));
    Timer.Value = ReadLE32(p + 4);
    return true;
}

bool TCART::SetPostTimer(int Index, const TCART_TIMER& Timer) {
    if (Index < 0 || Index > 7) return false;
    char* p = Fixed.data() + 684 + 8 * Index;
    std::memset(p, 0, 8);
    // The usage is cut at a character boundary to its 4 bytes.
    const std::string usage = CutToFit(Timer.Usage, 4);
    std::memcpy(p, usage.data(), usage.size());
    WriteLE32(p + 4, Timer.Value);
    return true;
}

// An all-zero timer, which GetPostTimer reads back as empty usage and a value of 0.
bool TCART::ClearPostTimer(int Index) { return SetPostTimer(Index, {}); }

std::array<TCART_TIMER, 8> TCART::PostTimer() const {
    std::array<TCART_TIMER, 8> timers;
    // Indexes 0–7 are always in range, so the results are not checked.
    for (int i = 0; i < 8; ++i) GetPostTimer(i, timers[size_t(i)]);
    return timers;
}

void TCART::SetPostTimer(const std::array<TCART_TIMER, 8>& Timers) {
    for (int i = 0; i < 8; ++i) SetPostTimer(i, Timers[size_t(i)]);
}

// --- the item list ----------------------------------------------------------------

TWAVTag::TWAVTag() = default;

TWAVTagFrame* TWAVTag::AddFrame(const std::string& Name) {
    // Frames owns each item. The returned pointer stays valid until that item is erased or the
    // list is cleared.
    Frames.push_back(std::make_unique<TWAVTagFrame>());
    Frames.back()->Name = Name;
    return Frames.back().get();
}

int64_t TWAVTag::AddTextFrame(const std::string& Name, const std::string& Text) {
    AddFrame(Name)->SetText(Text);
    return Count() - 1;
}

int64_t TWAVTag::AddBinaryFrame(const std::string& Name, TStream& Stream, int64_t DataSize) {
    TWAVTagFrame* f = AddFrame(Name);
    f->Format = wffBinary;
    const int64_t position = Stream.Position();
    // Reads DataSize bytes from the current position, then puts the stream back, so the caller's
    // position is unchanged. A size of zero or less gives an empty item.
    if (DataSize > 0) Stream.ReadBytes(f->Data, DataSize);
    Stream.SetPosition(position);
    return Count() - 1;
}

int64_t TWAVTag::FrameTypeCount(const std::string& Name) const {
    return std::count_if(Frames.begin(), Frames.end(), [&](const auto& f) { return f->Name == Name; });
}

int64_t TWAVTag::FrameExists(const std::string& Name) const {
    // Returns the index of the first item with this name, or -1 when none has it.
    for (size_t i = 0; i < Frames.size(); ++i)
        if (Frames[i]->Name == Name) return int64_t(i);
    return -1;
}

void TWAVTag::SetText(const std::string& Name, const std::string& Text) {
    // Acts only on the first item with the name; later duplicates are left alone. Empty text
    // deletes that item instead of storing an empty one.
    const int64_t i = FrameExists(Name);
    if (i < 0) {
        if (!Text.empty()) AddTextFrame(Name, Text);
    } else if (Text.empty()) {
        DeleteFrame(i);
    } else {
        Frames[size_t(i)]->SetText(Text);
    }
}

std::string TWAVTag::GetText(const std::string& Name) const {
    const int64_t i = FrameExists(Name);
    return i < 0 ? std::string() : Frames[size_t(i)]->GetText();
}

bool TWAVTag::DeleteFrame(int64_t Index) {
    // The -1 from FrameExists ends up here and returns false, so deleting a name that is absent
    // changes nothing.
    if (Index < 0 || Index >= Count()) return false;
    Frames.erase(Frames.begin() + Index);
    return true;
}

bool TWAVTag::DeleteFrame(const std::string& Name) { return DeleteFrame(FrameExists(Name)); }

void TWAVTag::RemoveEmptyFrames() {
    // Runs before each save, so items whose text was set to empty are not written.
    std::erase_if(Frames, [](const auto& f) { return f->Data.empty(); });
}

int64_t TWAVTag::CalculateTotalFramesSize() const {
    int64_t size = 0;
    // Each item takes an 8-byte header (id and size), its data and a pad byte when the data is
    // odd; 5 bytes of data take 14. This sum plus 4 for "INFO" is the LIST size that
    // CreateTagChunks writes.
    for (const auto& f : Frames) size += int64_t(f->Data.size() + (f->Data.size() & 1) + 8);
    return size;
}

int64_t TWAVTag::CalculateTagSize() const {
    // Both fixed chunks count their full fixed size here even when Have() is false, and a constant
    // 28 is added to the sum.
    return CalculateTotalFramesSize() + BEXT.CalculateSize() + CART.CalculateSize() + 28;
}

void TWAVTag::Clear() {
    Frames.clear();
    FileName.clear();
    Loaded = false;
    Size = 0;
    BEXT.Clear();
    CART.Clear();
    EVNT.Clear();
    FixedOnSave = fwrFalse;
    Attributes = {};
    PlayTime = 0;
    SampleCount = 0;
    BitRate = 0;
    SampleDataStartPosition = SampleDataSize = 0;
}

bool TWAVTag::Assign(const TWAVTag& Source) {
    // Assigning a tag to itself returns at once, because Clear would otherwise erase the source
    // before it is copied.
    if (&Source == this) return true;
    Clear();
    FileName = Source.FileName;
    Loaded = Source.Loaded;
    Size = Source.Size;
    for (const auto& f : Source.Frames) {
        // Each item is rebuilt as a new owned copy. FixedOnSave is not copied and stays at the
        // value Clear set.
        TWAVTagFrame* copy = AddFrame(f->Name);
        copy->Format = f->Format;
        copy->Data = f->Data;
    }
    BEXT.Assign(Source.BEXT);
    CART.Assign(Source.CART);
    EVNT = Source.EVNT;
    Attributes = Source.Attributes;
    PlayTime = Source.PlayTime;
    SampleCount = Source.SampleCount;
    BitRate = Source.BitRate;
    SampleDataStartPosition = Source.SampleDataStartPosition;
    SampleDataSize = Source.SampleDataSize;
    return true;
}

void TWAVTag::ReSetAlreadyParsedState() {
    for (auto& f : Frames) f->AlreadyParsed = false;
}

// Builds whole chunks, headers included, in the order LIST/INFO, bext, cart. The result is empty
// when there are no items and neither fixed chunk is present.
std::string TWAVTag::CreateTagChunks() {
    std::string out;
    if (!Frames.empty()) {
        out += "LIST";
        AppendLE32(out, uint32_t(CalculateTotalFramesSize() + 4));
        out += "INFO";
        for (const auto& f : Frames) {
            // Item ids are cut or zero-padded to 4 bytes. The size written excludes the pad byte
            // that follows odd data.
            std::string name = f->Name.substr(0, 4);
            name.resize(4, '\0');
            out += name;
            AppendLE32(out, uint32_t(f->Data.size()));
            out += f->Data;
            if (f->Data.size() & 1) out += '\0';
        }
    }
    auto fixed = [&](const char* id, TFixedChunk& c) {
        if (!c.Have()) return;
        out += id;
        const int64_t size = c.CalculateSize();
        AppendLE32(out, uint32_t(size));
        // Zero-filling up to the size from CalculateSize adds the terminating zero and the pad
        // byte. That even size is also the one written in the header.
        std::string data = c.Fixed + c.Extra;
        data.resize(size_t(size), '\0');
        out += data;
    };
    // A bext chunk of version 0 would claim to have no UMID.
    if (BEXT.Have() && ReadLE16(BEXT.Fixed.data() + 346) == 0) WriteLE16(BEXT.Fixed.data() + 346, 1);
    // The version patch above changes BEXT itself, so the stored tag also reads version 1 after
    // this call.
    fixed("bext", BEXT);
    // A cart whose 4 version bytes are all zero gets "0101" written into the tag before output.
    if (CART.Have() && CART.Fixed.compare(0, 4, std::string(4, '\0')) == 0) CART.Fixed.replace(0, 4, "0101");
    fixed("cart", CART);
    return out;
}

}  // namespace tags
