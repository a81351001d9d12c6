// TFlacTag: fields, pictures, sizes and stream properties. Loading and saving
// live in flacload.cpp and flacsave.cpp.
#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "tags/core/bytes.h"
#include "tags/flac/flacpicture.h"
#include "tags/flac/flactaglibrary.h"

namespace tags {

// The constructor runs Clear, so a new tag starts from the same state a reload resets to.
TFlacTag::TFlacTag() { Clear(); }
TFlacTag::~TFlacTag() = default;

// Resets only what describes the file last read: stream properties, block positions, padding and
// skipped pictures. Fields, pictures, vendor and file name are left alone, and Clear empties those
// afterwards.
void TFlacTag::ClearLayout() {
    FHeader = {};
    FOggFlacHeader = {};
    FPaddingIndex = 0;
    FPaddingLast = false;
    FPaddingFragments = false;
    FVorbisIndex = 0;
    FPadding = 0;
    FVCOffset = 0;
    FAudioOffset = 0;
    FAudioSize = 0;
    FChannels = 0;
    FSampleRate = 0;
    FBitsPerSample = 0;
    FBitrate = 0;
    FFileSize = 0;
    FSamples = 0;
    FTagSize = 0;
    FMetaBlocksSize = 0;
    FExists = false;
    StreamType = fstUnknown;
    aMetaBlockOther.clear();
    FID3v2Size = 0;
    FMetaStart = 0;
    FOggHeaderShared = false;
    FVorbisFragments = false;
    FFilePictures.clear();
    FSkippedPictures = 0;
}

// The write options (PaddingSizeToWrite, UpperCaseFieldNamesToWrite, ParseCoverArts and the
// others) are not touched, so they survive a clear and a reload.
void TFlacTag::Clear() {
    ClearLayout();
    Tags.clear();
    MetaBlocksCoverArts.clear();
    VendorString.clear();
    FileName.clear();
    Loaded = false;
}

bool TFlacTag::Valid() const {
    // Ogg FLAC keeps its STREAMINFO inside FOggFlacHeader, so the marker is checked there. The
    // zero checks on channels, rate, bits and samples are what let Playtime, Ratio and ChannelMode
    // divide by these values.
    const TFlacHeader& h = StreamType == fstOggFlac ? FOggFlacHeader.StreamInfo : FHeader;
    return std::memcmp(h.StreamMarker, "fLaC", 4) == 0 && FChannels > 0 && FSampleRate > 0 && FBitsPerSample > 0 &&
           FSamples > 0;
}

// For example, 10,584,000 samples at 44100 Hz give 240.0 seconds.
double TFlacTag::Playtime() const { return Valid() ? static_cast<double>(FSamples) / FSampleRate : 0.0; }

double TFlacTag::Ratio() const {
    if (!Valid()) return 0.0;
    // raw is the size of the same audio as plain PCM. 10,584,000 samples × 2 channels × 16 bits /
    // 8 gives 42,336,000 bytes, and 25,401,600 audio bytes against that give 60 percent.
    double raw = static_cast<double>(FSamples) * FChannels * FBitsPerSample / 8.0;
    return static_cast<double>(FAudioSize) / raw * 100.0;
}

std::string TFlacTag::ChannelMode() const {
    if (!Valid()) return {};
    return FChannels == 1 ? "Mono" : FChannels == 2 ? "Stereo" : "Multi Channel";
}

// --- fields ---------------------------------------------------------------

TVorbisComment* TFlacTag::AddTag(const std::string& Name) {
    // Each field is created with this tag as its owner and always appended. An existing field of
    // the same name is not reused, so names can repeat.
    Tags.push_back(std::make_unique<TVorbisComment>(this));
    Tags.back()->Name = Name;
    return Tags.back().get();
}

int TFlacTag::AddTextTag(const std::string& Name, const std::string& Text) {
    TVorbisComment* c = AddTag(Name);
    c->Format = vcfText;
    c->Stream.Bytes() = Text;
    // The new field is always last, so its index is Count() - 1.
    return Count() - 1;
}

bool TFlacTag::DeleteFrame(int FrameIndex) {
    // A negative index, including the -1 that FindNoCase returns for an absent name, gives false.
    // DeleteFrameByName relies on that.
    if (FrameIndex < 0 || FrameIndex >= Count()) return false;
    Tags.erase(Tags.begin() + FrameIndex);
    return true;
}

void TFlacTag::DeleteAllFrames() { Tags.clear(); }

int TFlacTag::FrameExists(const std::string& Name) const {
    // The comparison is case-sensitive and returns the first match only. GetText and the methods
    // after it use the case-insensitive FindNoCase instead.
    for (int i = 0; i < Count(); ++i)
        if (Tags[i]->Name == Name) return i;
    return -1;
}

namespace {
template <typename List>
int FindNoCase(const List& tags, const std::string& name) {
    // Returns the first field whose name matches without regard to case, or -1 when none does.
    for (size_t i = 0; i < tags.size(); ++i)
        if (common::equalsNoCase(tags[i]->Name, name)) return static_cast<int>(i);
    return -1;
}
}  // namespace

std::string TFlacTag::GetText(const std::string& Name) {
    int i = FindNoCase(Tags, Name);
    // Only the first field of that name is read; later fields with the same name are ignored here.
    return i < 0 ? std::string() : Tags[i]->GetText();
}

void TFlacTag::SetText(const std::string& Name, const std::string& Text) {
    int i = FindNoCase(Tags, Name);
    // An existing field is rewritten even with empty text. A new field is added only for non-empty
    // text, so setting "" on an absent name adds nothing.
    if (i >= 0) Tags[i]->SetText(Text);
    else if (!Text.empty()) AddTextTag(Name, Text);
}

bool TFlacTag::GetList(const std::string& Name, std::vector<std::string>& List) {
    int i = FindNoCase(Tags, Name);
    if (i < 0) {
        // The output list is emptied, so a caller never sees stale values when the name is absent.
        List.clear();
        return false;
    }
    return Tags[i]->GetList(List);
}

void TFlacTag::SetList(const std::string& Name, const std::vector<std::string>& List) {
    int i = FindNoCase(Tags, Name);
    // An empty list deletes only the first matching field. Otherwise the first match is reused, or
    // a new field is appended.
    if (List.empty()) {
        if (i >= 0) DeleteFrame(i);
        return;
    }
    (i >= 0 ? Tags[i].get() : AddTag(Name))->SetList(List);
}

bool TFlacTag::GetMultipleValues(const std::string& TagName, std::vector<std::string>& List) {
    List.clear();
    // Collects every matching field, one value each, in their order in Tags.
    for (auto& t : Tags)
        if (common::equalsNoCase(t->Name, TagName)) List.push_back(t->GetText());
    return !List.empty();
}

void TFlacTag::SetMultipleValues(const std::string& TagName, const std::vector<std::string>& List) {
    // All fields of the name go first, then one text field per value is appended. The values
    // therefore move behind all other fields, and an empty List simply deletes the name.
    std::erase_if(Tags, [&](const auto& t) { return common::equalsNoCase(t->Name, TagName); });
    for (const std::string& v : List) AddTextTag(TagName, v);
}

bool TFlacTag::DeleteFrameByName(const std::string& Name) { return DeleteFrame(FindNoCase(Tags, Name)); }

void TFlacTag::ReSetAlreadyParsedState() {
    for (auto& t : Tags) t->AlreadyParsed = false;
}

// --- pictures and other blocks ---------------------------------------------

namespace {

void SetBlockHeader(TMetaData& m, uint32_t type) {
    m.BlockType = type;
    // The first header byte holds the 7-bit type with the last-block flag cleared. The size goes
    // into the next three bytes as 24-bit big-endian, keeping its low 24 bits.
    m.MetaDataBlockHeader[0] = static_cast<uint8_t>(type & 0x7F);
    WriteBE24(m.MetaDataBlockHeader + 1, static_cast<uint32_t>(m.Data.Size()) & flacMaxBlockSize);
}

void CopyBlockData(TMetaData& m, TStream* stream, int64_t length) {
    // A null stream or a length of zero or less leaves the block data empty.
    if (stream && length > 0) stream->ReadBytes(m.Data.Bytes(), length);
}

}  // namespace

int TFlacTag::AddMetaDataCoverArt(TStream* Stream, int64_t Blocklength) {
    // Adding to the vector can move existing blocks, so a PictureData pointer taken earlier must
    // not be used after this.
    TMetaData& m = MetaBlocksCoverArts.emplace_back();
    CopyBlockData(m, Stream, Blocklength);
    // The header is set after the data is copied, so it carries the size of the data. The parse
    // result is ignored, so a damaged block is still kept and counted.
    SetBlockHeader(m, flacBlockPicture);
    ParsePictureBlock(m.Data.Bytes(), m.CoverArtInfo, nullptr);
    return CoverArtCount() - 1;
}

int TFlacTag::AddMetaDataOther(const uint8_t aMetaHeader[4], TStream* Stream, int64_t Blocklength, uint32_t BlockType) {
    TMetaData& m = aMetaBlockOther.emplace_back();
    // The header is kept exactly as read and is not rebuilt from the data size.
    std::memcpy(m.MetaDataBlockHeader, aMetaHeader, 4);
    m.BlockType = BlockType;
    CopyBlockData(m, Stream, Blocklength);
    return static_cast<int>(aMetaBlockOther.size()) - 1;
}

bool TFlacTag::GetCoverArtInfoPointer(int Index, TFlacTagCoverArtInfo& FlacTagCoverArtInfo) {
    if (Index < 0 || Index >= CoverArtCount()) return false;
    size_t offset = 0;
    const std::string& data = MetaBlocksCoverArts[Index].Data.Bytes();
    // The block is parsed again on each call. offset ends at the first picture byte, so
    // PictureData points into the stored block and stays usable only while MetaBlocksCoverArts is
    // unchanged.
    if (!ParsePictureBlock(data, FlacTagCoverArtInfo, &offset)) return false;
    FlacTagCoverArtInfo.PictureData = reinterpret_cast<const uint8_t*>(data.data()) + offset;
    return true;
}

bool TFlacTag::GetCoverArtInfo(int Index, TFlacTagCoverArtInfo& FlacTagCoverArtInfo) {
    bool ok = GetCoverArtInfoPointer(Index, FlacTagCoverArtInfo);
    // The pointer is cleared so this call hands out only the descriptive fields.
    FlacTagCoverArtInfo.PictureData = nullptr;
    return ok;
}

bool TFlacTag::GetCoverArt(int Index, TStream& PictureStream, TFlacTagCoverArtInfo& FlacTagCoverArtInfo) {
    if (!GetCoverArtInfoPointer(Index, FlacTagCoverArtInfo)) return false;
    bool ok = PictureStream.WriteBuffer(FlacTagCoverArtInfo.PictureData, FlacTagCoverArtInfo.SizeOfPictureData);
    // The stream is rewound so the caller can read the picture from its start.
    PictureStream.SetPosition(0);
    FlacTagCoverArtInfo.PictureData = nullptr;
    return ok;
}

bool TFlacTag::SetCoverArt(int Index, TStream& PictureStream, const TFlacTagCoverArtInfo& FlacTagCoverArtInfo) {
    if (Index < 0 || Index >= CoverArtCount()) return false;
    std::string picture;
    // The whole picture stream is read from position 0. If that fails, the stored block stays as
    // it was.
    if (!PictureStream.SetPosition(0) || !PictureStream.ReadBytes(picture, PictureStream.Size())) return false;
    TMetaData& m = MetaBlocksCoverArts[Index];
    m.Data.Clear();
    // The block's data is rebuilt from the given description and the picture bytes, and then the
    // header and the cached CoverArtInfo are recomputed to match.
    m.Data.Bytes() = BuildPictureBlock(FlacTagCoverArtInfo, picture);
    SetBlockHeader(m, flacBlockPicture);
    ParsePictureBlock(m.Data.Bytes(), m.CoverArtInfo, nullptr);
    return true;
}

bool TFlacTag::DeleteCoverArt(int Index) {
    if (Index < 0 || Index >= CoverArtCount()) return false;
    MetaBlocksCoverArts.erase(MetaBlocksCoverArts.begin() + Index);
    return true;
}

// The blocks a load skipped go too, so a save has nothing left to lose.
void TFlacTag::DeleteAllCoverArts() {
    MetaBlocksCoverArts.clear();
    // With the count at zero, PicturesSkipped() turns false.
    FSkippedPictures = 0;
}

// --- sizes ------------------------------------------------------------------

std::string TFlacTag::BuildVorbisComment() const {
    // The block is laid out as a little-endian vendor length, the vendor, a little-endian field
    // count, then each field as a little-endian length followed by NAME=value.
    std::string fields;
    uint32_t written = 0;
    for (auto& t : Tags) {
        // The stored bytes are written as they are: only display text is
        // cleaned of control characters.
        if (t->Format != vcfText || t->Stream.Bytes().empty()) continue;
        std::string name = UpperCaseFieldNamesToWrite ? common::asciiUpper(t->Name) : t->Name;
        std::string field = name + "=" + t->Stream.Bytes();
        AppendLE32(fields, static_cast<uint32_t>(field.size()));
        fields += field;
        ++written;
    }
    // When no vendor was loaded or set, this fixed vendor string is written.
    std::string vendor = VendorString.empty() ? "reference libFLAC 1.1.0 20030126" : VendorString;
    std::string out;
    AppendLE32(out, static_cast<uint32_t>(vendor.size()));
    out += vendor;
    AppendLE32(out, written);
    return out + fields;
}

// The whole block is built just to measure it, so this costs as much as building it for a save.
int64_t TFlacTag::CalculateVorbisCommentsSize() const { return static_cast<int64_t>(BuildVorbisComment().size()); }

int64_t TFlacTag::CalculateMetaBlocksSize(bool IncludePadding) const {
    int64_t n = 0;
    // Each block adds 4 bytes for its header. Pictures are always counted; padding blocks among
    // the other blocks are counted only with IncludePadding.
    for (const TMetaData& m : MetaBlocksCoverArts) n += m.Data.GetSizeConst() + 4;
    for (const TMetaData& m : aMetaBlockOther)
        if (IncludePadding || m.BlockType != flacBlockPadding) n += m.Data.GetSizeConst() + 4;
    return n;
}

int64_t TFlacTag::CalculateTagSize(bool IncludePadding) const {
    // FPadding, the padding found in the file, is added only when padding is included.
    return CalculateVorbisCommentsSize() + CalculateMetaBlocksSize(IncludePadding) + (IncludePadding ? FPadding : 0);
}

void TFlacTag::Assign(const TFlacTag& FlacTag) {
    // The self-assignment check matters because Clear would otherwise wipe the source before it is
    // copied.
    if (&FlacTag == this) return;
    // The write options are not copied, so the target keeps its own PaddingSizeToWrite,
    // ParseCoverArts and the rest.
    Clear();
    FHeader = FlacTag.FHeader;
    FOggFlacHeader = FlacTag.FOggFlacHeader;
    FPaddingIndex = FlacTag.FPaddingIndex;
    FPaddingLast = FlacTag.FPaddingLast;
    FPaddingFragments = FlacTag.FPaddingFragments;
    FVorbisIndex = FlacTag.FVorbisIndex;
    FPadding = FlacTag.FPadding;
    FVCOffset = FlacTag.FVCOffset;
    FAudioOffset = FlacTag.FAudioOffset;
    FAudioSize = FlacTag.FAudioSize;
    FChannels = FlacTag.FChannels;
    FSampleRate = FlacTag.FSampleRate;
    FBitsPerSample = FlacTag.FBitsPerSample;
    FBitrate = FlacTag.FBitrate;
    FFileSize = FlacTag.FFileSize;
    FSamples = FlacTag.FSamples;
    FTagSize = FlacTag.FTagSize;
    FMetaBlocksSize = FlacTag.FMetaBlocksSize;
    FExists = FlacTag.FExists;
    FID3v2Size = FlacTag.FID3v2Size;
    FMetaStart = FlacTag.FMetaStart;
    FOggHeaderShared = FlacTag.FOggHeaderShared;
    FVorbisFragments = FlacTag.FVorbisFragments;
    FFilePictures = FlacTag.FFilePictures;
    FSkippedPictures = FlacTag.FSkippedPictures;
    StreamType = FlacTag.StreamType;
    FileName = FlacTag.FileName;
    VendorString = FlacTag.VendorString;
    Loaded = FlacTag.Loaded;
    // Fields are rebuilt through AddTag so each one has this tag as its owner. The metadata blocks
    // below are copied by value.
    for (const auto& t : FlacTag.Tags) AddTag(t->Name)->Assign(*t);
    MetaBlocksCoverArts = FlacTag.MetaBlocksCoverArts;
    aMetaBlockOther = FlacTag.aMetaBlockOther;
}

}  // namespace tags
