/*
 * Converts frame identifiers between strings and four-byte arrays, and maps the 16-bit flag word
 * to and from the frame's boolean fields in either the ID3v2.3 or the ID3v2.4 bit layout.
 * Compress, DeCompress and the two unsynchronisation methods replace the bytes held in the frame's
 * memory stream and seek it back to the start, so later readers begin at the first data byte.
 * Assign copies a frame's header state and bytes; for frames that hold sub-frames it also copies
 * the nested list and the class fields. The extended-header classes decode their synchsafe sizes
 * and flag bits.
 */
#include <typeinfo>

#include "tags/id3v2/id3v2bytes.h"
#include "tags/id3v2/id3v2library.h"

namespace tags {

using namespace id3v2;

// Copies at most four bytes and leaves the rest zero: "PIC" becomes 'P','I','C',0, and anything
// past four characters is dropped.
TFrameID FrameIDFromString(std::string_view id) {
    TFrameID out{};
    for (size_t i = 0; i < 4 && i < id.size(); ++i) out[i] = static_cast<uint8_t>(id[i]);
    return out;
}

// Stops at the first zero byte, so a three-character identifier with a zero fourth byte comes back
// as three characters.
std::string FrameIDToString(const TFrameID& id) {
    std::string out;
    for (uint8_t c : id) {
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// Checks only the first `length` bytes, each of which must be A-Z or 0-9; with length 4, a zero
// fourth byte fails.
bool ValidFrameID(const TFrameID& id, int length) {
    for (int i = 0; i < length; ++i) {
        uint8_t c = id[static_cast<size_t>(i)];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

TID3v2Frame::TID3v2Frame(TID3v2Frames* _Parent) : Parent(_Parent) {}
TID3v2Frame::~TID3v2Frame() = default;

// Linear search of the parent's list by pointer; -1 when there is no parent or the frame is not in
// it.
int64_t TID3v2Frame::Index() const {
    if (!Parent) return -1;
    for (size_t i = 0; i < Parent->Frames.size(); ++i)
        if (Parent->Frames[i].get() == this) return static_cast<int64_t>(i);
    return -1;
}

// Unsynchronised and DataLengthIndicator are left untouched, since this layout has no such bits.
void TID3v2Frame::DecodeFlags3() {
    TagAlterPreservation = Flags & 0x8000;
    FileAlterPreservation = Flags & 0x4000;
    ReadOnly = Flags & 0x2000;
    Compressed = Flags & 0x0080;
    Encrypted = Flags & 0x0040;
    GroupingIdentity = Flags & 0x0020;
}

// Flags is rebuilt from the six fields alone, so any other bit it held before is dropped.
void TID3v2Frame::EncodeFlags3() {
    Flags =
        uint16_t((TagAlterPreservation ? 0x8000 : 0) | (FileAlterPreservation ? 0x4000 : 0) | (ReadOnly ? 0x2000 : 0) |
                 (Compressed ? 0x0080 : 0) | (Encrypted ? 0x0040 : 0) | (GroupingIdentity ? 0x0020 : 0));
}

void TID3v2Frame::DecodeFlags4() {
    TagAlterPreservation = Flags & 0x4000;
    FileAlterPreservation = Flags & 0x2000;
    ReadOnly = Flags & 0x1000;
    GroupingIdentity = Flags & 0x0040;
    Compressed = Flags & 0x0008;
    Encrypted = Flags & 0x0004;
    Unsynchronised = Flags & 0x0002;
    DataLengthIndicator = Flags & 0x0001;
}

void TID3v2Frame::EncodeFlags4() {
    Flags = uint16_t((TagAlterPreservation ? 0x4000 : 0) | (FileAlterPreservation ? 0x2000 : 0) |
                     (ReadOnly ? 0x1000 : 0) | (GroupingIdentity ? 0x0040 : 0) | (Compressed ? 0x0008 : 0) |
                     (Encrypted ? 0x0004 : 0) | (Unsynchronised ? 0x0002 : 0) | (DataLengthIndicator ? 0x0001 : 0));
}

// The uncompressed size is stored before the data is replaced. Both flags are set because the
// ID3v2.3 writer emits the size when Compressed is set and the ID3v2.4 writer when
// DataLengthIndicator is. Empty data or a failed Deflate leaves the frame unchanged.
bool TID3v2Frame::Compress() {
    std::string packed;
    if (Data().empty() || !Deflate(Data(), packed)) return false;
    DataLengthIndicatorValue = static_cast<uint32_t>(Data().size());
    Data() = std::move(packed);
    Stream.Seek(0, TSeekOrigin::soBeginning);
    Compressed = DataLengthIndicator = true;
    return true;
}

bool TID3v2Frame::DeCompress() {
    std::string plain;
    // Data of four bytes or fewer is refused, and the inflated output is capped at kMaxFrameData.
    if (Data().size() <= 4 || !Inflate(Data(), plain, kMaxFrameData)) return false;
    Data() = std::move(plain);
    Stream.Seek(0, TSeekOrigin::soBeginning);
    Compressed = DataLengthIndicator = false;
    return true;
}

bool TID3v2Frame::RemoveUnsynchronisation() {
    // The old flag is remembered before it is cleared; the bytes are de-unsynchronised whatever
    // the flag said.
    FWasUnsynchronised = Unsynchronised;
    Data() = RemoveUnsync(Data());
    Stream.Seek(0, TSeekOrigin::soBeginning);
    Unsynchronised = false;
    return true;
}

bool TID3v2Frame::ApplyUnsynchronisation() {
    Data() = ApplyUnsync(Data());
    Stream.Seek(0, TSeekOrigin::soBeginning);
    Unsynchronised = true;
    return true;
}

// Clear runs first, so a null source leaves an empty frame and still reports success.
bool TID3v2Frame::Assign(const TID3v2Frame* src) {
    Clear();
    if (!src) return true;
    ID = src->ID;
    Size = src->Size;
    Flags = src->Flags;
    TagAlterPreservation = src->TagAlterPreservation;
    FileAlterPreservation = src->FileAlterPreservation;
    ReadOnly = src->ReadOnly;
    Compressed = src->Compressed;
    Encrypted = src->Encrypted;
    GroupingIdentity = src->GroupingIdentity;
    Unsynchronised = src->Unsynchronised;
    DataLengthIndicator = src->DataLengthIndicator;
    FWasUnsynchronised = src->FWasUnsynchronised;
    FDataSkipped = src->FDataSkipped;
    GroupIdentifier = src->GroupIdentifier;
    EncryptionMethod = src->EncryptionMethod;
    DataLengthIndicatorValue = src->DataLengthIndicatorValue;
    AlreadyParsed = src->AlreadyParsed;
    Data() = src->Data();
    // Sub-frames are copied whenever both frames hold a list; fields are copied only when the
    // dynamic classes match, because AssignFields casts the source to its own class.
    auto* mine = dynamic_cast<TID3v2FrameWithSubFrames*>(this);
    auto* theirs = dynamic_cast<const TID3v2FrameWithSubFrames*>(src);
    if (mine && theirs) {
        mine->SubFrames->AssignFrames(*theirs->SubFrames);
        if (typeid(*mine) == typeid(*theirs)) mine->AssignFields(*theirs);
    }
    return true;
}

void TID3v2Frame::Delete() {
    if (Parent) Parent->DeleteFrame(Index());
}

// Parent and AlreadyParsed are kept; the stream is emptied, so Data() becomes empty.
void TID3v2Frame::Clear() {
    ID = {};
    Size = 0;
    Flags = 0;
    TagAlterPreservation = FileAlterPreservation = ReadOnly = false;
    Compressed = Encrypted = GroupingIdentity = Unsynchronised = DataLengthIndicator = false;
    FWasUnsynchronised = false;
    FDataSkipped = false;
    GroupIdentifier = EncryptionMethod = 0;
    DataLengthIndicatorValue = 0;
    Stream.Clear();
}

bool TID3v2Frame::IsiXML() const { return Data().starts_with("iXML"); }
bool TID3v2Frame::IsXMP() const { return Data().starts_with("XMP"); }

// The nested list shares the parent's root, so LoadFrame can read the version and error flag. Its
// Depth is one more than the parent's and is compared with the nesting limit when chapters parse.
// Without a parent the root is null, and sub-frames cannot load.
TID3v2FrameWithSubFrames::TID3v2FrameWithSubFrames(TID3v2Frames* _Parent)
    : TID3v2Frame(_Parent), SubFrames(std::make_unique<TID3v2Frames>(_Parent ? _Parent->Root : nullptr)) {
    SubFrames->Depth = _Parent ? _Parent->Depth + 1 : 1;
}
TID3v2FrameWithSubFrames::~TID3v2FrameWithSubFrames() = default;

void TID3v2ExtendedHeader3::DecodeExtendedHeaderSize() { Size = ReadSynchsafe(CodedSize.data()); }
void TID3v2ExtendedHeader3::DecodeExtendedHeaderFlags() { CRCPresent = Flags & 0x8000; }

void TID3v2ExtendedHeader4::DecodeExtendedHeaderSize() { Size = ReadSynchsafe(CodedSize.data()); }

void TID3v2ExtendedHeader4::DecodeExtendedHeaderFlags() {
    TagIsAnUpdate = Flags & 0x40;
    CRCPresent = Flags & 0x20;
    TagRestrictions = Flags & 0x10;
}

// A present CRC contributes 5 bytes and restrictions contribute 1, e.g. both set gives 6.
void TID3v2ExtendedHeader4::CalculateExtendedFlagsDataSize() {
    ExtendedFlagsDataSize = (CRCPresent ? 5 : 0) + (TagRestrictions ? 1 : 0);
}

}  // namespace tags
