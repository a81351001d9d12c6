/*
 * Implements TTags. A load clears everything, runs each format object over one held file or
 * stream, classifies the content, reads stream properties, then LoadTags merges the formats'
 * entries and pictures into Tags and CoverArts, lowest priority first. Edits go through those
 * lists; Delete also asks every format object to drop its native items and records the name in
 * FDeletedNames. Every call into a format object goes through Guarded, so one failing format never
 * stops the rest.
 */
#include "tags/facade/tagslibrary.h"

#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "tags/core/readmemorystream.h"
#include "tags/facade/converterrules.h"
#include "tags/facade/formatadapters.h"
#include "tags/facade/ownedlist.h"

#include <utility>

namespace tags {

namespace {

// Capacities handed to detail::ResetList each time the entry or picture list is emptied.
constexpr size_t kTagsCapacity = 256;
constexpr size_t kCoverArtsCapacity = 128;

// A broken format must never stop the others.
template <typename F>
void Guarded(F&& f) noexcept {
    // Any exception is logged and swallowed; the function is noexcept, so the loops over formats
    // simply move on to the next one.
    try {
        f();
    } catch (...) {
        common::log::caught("tags", "one format stopped");
    }
}

// The one name comparison used for entries and pictures: case-insensitive.
bool SameName(const std::string& a, const std::string& b) { return common::equalsNoCase(a, b); }

}  // namespace

// The factory may supply an object per format; when it has no FormatTag function or returns null
// for a type, CreateFormatTag builds the default one.
TTags::TTags(TFormatFactory factory) : FFactory(std::move(factory)) {
    auto make = [this](TTagType type) {
        std::unique_ptr<TFormatTag> tag = FFactory.FormatTag ? FFactory.FormatTag(type) : nullptr;
        return tag ? std::move(tag) : CreateFormatTag(type);
    };
    APEv2Tag = make(ttAPEv2);
    FlacTag = make(ttFlac);
    ID3v1Tag = make(ttID3v1);
    ID3v2Tag = make(ttID3v2);
    MP4Tag = make(ttMP4);
    OggVorbisAndOpusTag = make(ttOpusVorbis);
    WAVTag = make(ttWAV);
    WMATag = make(ttWMA);
    // Set only after the objects exist; it is null when the ID3v2 object is not the default
    // adapter.
    ID3v2FramesContext = ID3v2();
    detail::ResetList(Tags, kTagsCapacity);
    detail::ResetList(CoverArts, kCoverArtsCapacity);
}

// Runs Clear so every format object is cleared before it is destroyed.
TTags::~TTags() { Clear(); }

TFormatTag* TTags::FormatTag(TTagType type) const {
    switch (type) {
    case ttAPEv2: return APEv2Tag.get();
    case ttFlac: return FlacTag.get();
    case ttID3v1: return ID3v1Tag.get();
    case ttID3v2: return ID3v2Tag.get();
    case ttMP4: return MP4Tag.get();
    case ttOpusVorbis: return OggVorbisAndOpusTag.get();
    case ttWAV: return WAVTag.get();
    case ttWMA: return WMATag.get();
    default: return nullptr;
    }
}

namespace {
// Casts to the adapter class and returns the address of its Tag member; an object of another
// class, such as one from the factory, gives null.
template <typename Adapter>
auto* Unit(const std::unique_ptr<TFormatTag>& tag) {
    auto* a = dynamic_cast<Adapter*>(tag.get());
    return a ? &a->Tag : nullptr;
}
}  // namespace

TID3v1Tag* TTags::ID3v1() const { return Unit<TID3v1FormatTag>(ID3v1Tag); }
TID3v2Tag* TTags::ID3v2() const { return Unit<TID3v2FormatTag>(ID3v2Tag); }
TAPEv2Tag* TTags::APEv2() const { return Unit<TAPEv2FormatTag>(APEv2Tag); }
TFlacTag* TTags::Flac() const { return Unit<TFlacFormatTag>(FlacTag); }
TOpusTag* TTags::Ogg() const { return Unit<TOggFormatTag>(OggVorbisAndOpusTag); }
TMP4Tag* TTags::MP4() const { return Unit<TMP4FormatTag>(MP4Tag); }

bool TTags::AnyFormatLoaded() const {
    for (TTagType type : kFormatLoadOrder)
        if (FormatTag(type)->Loaded()) return true;
    return false;
}

// --- Loading -----------------------------------------------------------------

int TTags::LoadFromFile(const std::string& fileName) {
    // Cleared first, so a file that cannot be opened leaves an empty object.
    Clear();
    // Held with a shared lock for the whole load, so no writer changes the
    // file between one format's reader and the next; also tells a missing or
    // unreadable file, or one that is not a regular file, from one without
    // tags.
    std::unique_ptr<TFileStream> hold = TFileStream::Open(fileName, TFileMode::fmOpenRead);
    if (!hold) return trErrorOpeningFile;

    TFormatLoadOptions options;
    options.ApplyParseOptions = true;
    options.ParseAudioAttributes = ParseAudioAttributes;
    options.ParseCoverArts = ParseCoverArts;
    // Format readers read through this held stream instead of opening the file again.
    options.OpenFile = hold.get();
    for (TTagType type : kFormatLoadOrder) {
        // WMA is skipped here and tried only after the content has been classified.
        if (type == ttWMA) continue;
        options.Buffered = type == ttFlac;
        Guarded([&] {
            // Each format starts reading at offset 0; if the rewind fails that format is skipped.
            if (hold->SetPosition(0)) FormatTag(type)->LoadFromFile(fileName, options);
        });
    }
    Guarded([&] { AudioFormat = GetAudioFormat(*hold); });
    // The other readers know the file better; WMA is the last guess.
    options.Buffered = false;
    // The WMA reader gets no held stream and opens the file by name itself.
    options.OpenFile = nullptr;
    // Only when neither ID3v2 nor WAV found a tag and the content matched no known format.
    if (!ID3v2Tag->Loaded() && !WAVTag->Loaded() && AudioFormat == afUnknown)
        Guarded([&] { WMATag->LoadFromFile(fileName, options); });

    // The extension is upper-cased so that "song.wv" matches the ".WV" row of the reader table.
    LoadStreamProperties(*hold, common::asciiUpper(common::extractFileExt(fileName)));
    FileName = fileName;
    // Set from the format objects; LoadTags below may also set it for the formats that pass
    // setsLoaded.
    Loaded = AnyFormatLoaded();
    LoadTags();
    // Success even when no tag was found; Loaded tells the two apart.
    return trSuccess;
}

int TTags::LoadFromStream(TStream& stream, bool buffered) {
    Clear();
    // An empty stream is reported like a file that cannot be opened.
    if (stream.GetSize() <= 0) return trErrorOpeningFile;
    TFormatLoadOptions options;
    for (TTagType type : kFormatLoadOrder) {
        if (type == ttWMA || !stream.SetPosition(0)) continue;
        // Buffered reading is used only when the caller asks, and only for FLAC, ID3v2 and MP4.
        options.Buffered = buffered && (type == ttFlac || type == ttID3v2 || type == ttMP4);
        Guarded([&] { FormatTag(type)->LoadFromStream(stream, options); });
    }
    // A stream that cannot be rewound is classified as afUnknown.
    Guarded([&] { AudioFormat = stream.SetPosition(0) ? GetAudioFormat(stream) : afUnknown; });
    // An empty extension makes every wanted properties reader run.
    LoadStreamProperties(stream, {});
    FileName.clear();
    Loaded = AnyFormatLoaded();
    LoadTags();
    return trSuccess;
}

int TTags::LoadFromMemory(const void* address, int32_t size) {
    // A null address or a size of 0 or less clears the object and gives trFileNotFound.
    if (!address || size <= 0) {
        Clear();
        return trFileNotFound;
    }
    TReadMemoryStream stream(address, size);
    // Memory loads always ask for buffered reading.
    return LoadFromStream(stream, true);
}

void TTags::LoadStreamProperties(TStream& stream, const std::string& extension) {
    int64_t apev2Size = APEv2Tag->Loaded() ? APEv2Tag->TagSize() : 0;
    int64_t id3v2Size = ID3v2Tag->Loaded() ? ID3v2Tag->TagSize() : 0;
    // Musepack and Monkey's Audio are framed by ID3v2 in front and APEv2 plus ID3v1's 128 bytes
    // behind; e.g. a 2048-byte APEv2 tag and an ID3v1 tag give a trailing size of 2176.
    int64_t restSize = apev2Size + (ID3v1Tag->Loaded() ? 128 : 0);
    struct Reader {
        bool wanted;
        const char* extension;
        TStreamPropertiesKind kind;
        std::unique_ptr<TStreamPropertiesReader>& slot;
        int64_t leading, trailing;
    };
    Reader readers[] = {
        {ParseWavPackAudioAttributes, ".WV", spkWavPack, SourceAudioAttributes.WAVPackAttributes, 0, apev2Size},
        {ParseMusePackAudioAttributes, ".MPC", spkMusepack, SourceAudioAttributes.MusePackAttributes, id3v2Size,
         restSize},
        {ParseMonkeyAudioAttributes, ".APE", spkMonkey, SourceAudioAttributes.MonkeyAttributes, id3v2Size, restSize},
    };
    for (Reader& r : readers) {
        // A reader is skipped when its option is off, a file load's extension differs, or there is
        // no factory function.
        if (!r.wanted || (!extension.empty() && extension != r.extension) || !FFactory.PropertiesReader) continue;
        std::unique_ptr<TStreamPropertiesReader> reader = FFactory.PropertiesReader(r.kind);
        if (!reader) continue;
        bool valid = false;
        Guarded([&] {
            valid = stream.SetPosition(0) && reader->LoadFromStream(stream, r.leading, r.trailing) && reader->Valid();
        });
        // An invalid or failed reader is dropped and its slot left untouched.
        if (valid) r.slot = std::move(reader);
    }
}

void TTags::LoadTags() {
    // Walks the priority list from its last element to its first; "i-- > 0" ends at index 0
    // without unsigned wrap-around.
    for (size_t i = TagLoadPriority.size(); i-- > 0;) {
        TTagType type = TagLoadPriority[i];
        TFormatTag* tag = FormatTag(type);
        // A type with no object, or whose object found no tag, is skipped.
        if (!tag || !tag->Loaded()) continue;
        switch (type) {
        case ttID3v1:
            // In cover-only mode ID3v1 and WAV are not merged at all; it is only noted that they
            // had entries, so a later save can load them.
            if (!OnlyParseCoverArts) LoadID3v1Tags();
            else NoteSkippedEntries(*tag);
            break;
        case ttWAV:
            if (!OnlyParseCoverArts) LoadWAVTags();
            else NoteSkippedEntries(*tag);
            break;
        case ttAPEv2: LoadAPEv2Tags(); break;
        case ttOpusVorbis: LoadOggVorbisAndOpusTags(); break;
        case ttWMA: LoadWMATags(); break;
        case ttMP4: LoadMP4Tags(); break;
        case ttID3v2: LoadID3v2Tags(); break;
        case ttFlac: LoadFlacTags(); break;
        default: break;
        }
    }
}

void TTags::NoteSkippedEntries(TFormatTag& tag) {
    TUnifiedTags unified;
    // Converted without pictures only to learn whether the format had any entries.
    Guarded([&] { tag.GetUnifiedTags(unified, false); });
    FEntriesMissing = FEntriesMissing || !unified.Entries.empty();
}

void TTags::LoadAPEv2Tags() { LoadFormatTags(*APEv2Tag, false); }
void TTags::LoadFlacTags() { LoadFormatTags(*FlacTag, false); }
void TTags::LoadOggVorbisAndOpusTags() { LoadFormatTags(*OggVorbisAndOpusTag, false); }
void TTags::LoadID3v1Tags() { LoadFormatTags(*ID3v1Tag, true); }
void TTags::LoadID3v2Tags() {
    // Stream caches of another program, never shown as entries.
    if (TID3v2Frames* frames = ID3v2(); frames && !OnlyParseCoverArts)
        for (const char* id : {"SESC", "SEFC", "SEBR"}) ClearAllID3v2FramesByID(*frames, id);
    LoadFormatTags(*ID3v2Tag, true);
}
void TTags::LoadMP4Tags() { LoadFormatTags(*MP4Tag, true); }
void TTags::LoadWAVTags() { LoadFormatTags(*WAVTag, true); }
void TTags::LoadWMATags() { LoadFormatTags(*WMATag, true); }

// The rules every converter shares: names this format supplies replace
// those of lower priorities, its pictures replace all earlier ones, and
// "n/total" track (and, where the format says so, disc) numbers become a
// number and a total.
void TTags::LoadFormatTags(TFormatTag& tag, bool setsLoaded) {
    TUnifiedTags unified;
    // Pictures are converted only when ParseCoverArts is set.
    Guarded([&] { tag.GetUnifiedTags(unified, ParseCoverArts); });
    // Every name in AlsoReplaces and each name of an entry marked ReplacesExisting will lose all
    // its existing entries.
    std::vector<std::string> replaced = unified.AlsoReplaces;
    for (const TUnifiedEntry& e : unified.Entries)
        if (e.ReplacesExisting) replaced.push_back(e.Name);
    std::vector<TShownEntry> entries = ShowEntries(std::move(unified.Entries), unified.SplitsDiscNumbers);
    for (const TShownEntry& s : entries)
        if (s.Entry.ReplacesExisting && !s.Total) replaced.push_back(s.Entry.Name);
    // In cover-only mode any entry this format had counts as missing.
    FEntriesMissing = FEntriesMissing || (OnlyParseCoverArts && !entries.empty());
    // Pictures count as missing when the format had some but they were not parsed, or some were
    // skipped.
    FPicturesMissing = FPicturesMissing || (unified.HasPictures && (!ParseCoverArts || unified.PicturesSkipped));
    if (!OnlyParseCoverArts) {
        // Remove, not Delete: the native items in lower-priority format objects stay. The inner
        // loop runs backwards so removals do not shift unvisited indices.
        for (const std::string& name : replaced)
            for (size_t i = Tags.size(); i-- > 0;)
                if (SameName(Tags[i]->Name, name)) Remove(static_cast<int>(i));
    }
    // A format with pictures empties the picture list even when ParseCoverArts is off, then adds
    // its own.
    if (unified.HasPictures || !unified.Pictures.empty()) {
        DeleteAllCoverArts();
        if (ParseCoverArts)
            for (TUnifiedPicture& p : unified.Pictures) AddPicture(std::move(p));
    }
    if (!OnlyParseCoverArts) {
        for (TShownEntry& s : entries) {
            if (!s.Shown) continue;
            if (s.Total) Remove(Exists(s.Entry.Name));
            TTag* t = Add(s.Entry.Name);
            t->Value = std::move(s.Entry.Value);
            t->Language = std::move(s.Entry.Language);
            t->Description = std::move(s.Entry.Description);
            t->ExtTagType = s.Entry.ExtTagType;
        }
    }
    // Only the formats loaded with setsLoaded (ID3v1, ID3v2, MP4, WAV, WMA) mark the object loaded
    // here.
    if (setsLoaded) Loaded = true;
}

// --- Entries -----------------------------------------------------------------

TTag* TTags::Add(const std::string& name) {
    // Each entry keeps a pointer back to this object.
    Tags.push_back(std::make_unique<TTag>(this));
    Tags.back()->Name = name;
    return Tags.back().get();
}

TTag* TTags::Tag(const std::string& name) const {
    // Exists finds the first entry with the name, case-insensitively, or -1.
    int i = Exists(name);
    return i < 0 ? nullptr : Tags[static_cast<size_t>(i)].get();
}

int TTags::Exists(const std::string& name) const {
    for (size_t i = 0; i < Tags.size(); ++i)
        if (SameName(Tags[i]->Name, name)) return static_cast<int>(i);
    return -1;
}

int TTags::TypeCount(const std::string& name) const {
    int n = 0;
    // Each match adds true, i.e. 1.
    for (const auto& t : Tags) n += SameName(t->Name, name);
    return n;
}

std::string TTags::GetText(const std::string& name) const {
    const TTag* t = Tag(name);
    // An absent entry and an empty value both give "".
    return t ? t->Value : std::string();
}

int TTags::SetText(const std::string& name, const std::string& text) {
    int i = Exists(name);
    if (i >= 0) {
        if (text.empty()) {
            Delete(i);
            return -1;
        }
        // Only the first entry of the name changes; later duplicates keep their values.
        Tags[static_cast<size_t>(i)]->Value = text;
        return i;
    }
    if (text.empty()) return -1;
    Add(name)->Value = text;
    // A new entry is appended, so its index is the last one.
    return Count() - 1;
}

int TTags::GetList(const std::string& name, std::vector<std::string>& list) const {
    // The list is left untouched when there is no such entry; the index, or -1, is returned.
    int i = Exists(name);
    if (i >= 0) Tags[static_cast<size_t>(i)]->GetList(list);
    return i;
}

int TTags::SetList(const std::string& name, const std::vector<std::string>& list) {
    int i = Exists(name);
    if (i < 0) {
        if (list.empty()) return -1;
        Add(name)->SetAsList(list);
        return Count() - 1;
    }
    if (list.empty()) {
        Delete(i);
        return -1;
    }
    Tags[static_cast<size_t>(i)]->SetAsList(list);
    return i;
}

bool TTags::GetMultipleList(const std::string& name, std::vector<std::string>& list) const {
    list.clear();
    for (const auto& t : Tags)
        if (SameName(t->Name, name) && !ItemAlreadyOnList(list, t->Value)) list.push_back(t->Value);
    return !list.empty();
}

bool TTags::ItemAlreadyOnList(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& line : list)
        if (common::equalsNoCase(line, item)) return true;
    return false;
}

bool TTags::Delete(int index) {
    if (index < 0 || index >= Count()) return false;
    // The entry is used by every format's DeleteEntry before EraseAt destroys it.
    const TTag& entry = *Tags[static_cast<size_t>(index)];
    // Recorded upper case, matching FDeletedNames' rule.
    FDeletedNames.insert(common::toUpper(entry.Name));
    for (TFormatTag* tag : {APEv2Tag.get(), FlacTag.get(), OggVorbisAndOpusTag.get(), ID3v1Tag.get(), ID3v2Tag.get(),
                            MP4Tag.get(), WAVTag.get(), WMATag.get()})
        Guarded([&] { tag->DeleteEntry(entry); });
    return detail::EraseAt(Tags, index);
}

bool TTags::Delete(const std::string& name) { return Delete(Exists(name)); }

int TTags::Clear(const std::string& name) {
    int n = 0;
    // Backwards, so deleting index i does not shift the entries still to be visited; returns how
    // many went.
    for (size_t i = Tags.size(); i-- > 0;)
        if (SameName(Tags[i]->Name, name) && Delete(static_cast<int>(i))) ++n;
    return n;
}

// Unlike Delete, leaves the format objects and FDeletedNames alone.
bool TTags::Remove(int index) { return detail::EraseAt(Tags, index); }

void TTags::DeleteAllTags() { detail::ResetList(Tags, kTagsCapacity); }

void TTags::RemoveEmptyTags() {
    for (size_t i = Tags.size(); i-- > 0;)
        if (Tags[i]->Value.empty()) Delete(static_cast<int>(i));
}

// The options and the factory are kept; every list, flag and format object is reset.
void TTags::Clear() {
    DeleteAllTags();
    DeleteAllCoverArts();
    for (TTagType type : kFormatLoadOrder)
        if (TFormatTag* tag = FormatTag(type)) Guarded([&] { tag->Clear(); });
    SourceAudioAttributes.Clear();
    FileName.clear();
    Loaded = false;
    AudioFormat = afUnknown;
    FPicturesMissing = FEntriesMissing = false;
    FDeletedNames.clear();
}

// --- Pictures ----------------------------------------------------------------

TCoverArt* TTags::CoverArt(const std::string& name) const {
    for (const auto& c : CoverArts)
        if (SameName(c->Name, name)) return c.get();
    return nullptr;
}

TCoverArt* TTags::AddCoverArt(const std::string& name) {
    CoverArts.push_back(std::make_unique<TCoverArt>(this));
    TCoverArt* c = CoverArts.back().get();
    c->Name = name;
    // A new picture's description defaults to "No description".
    c->Description = "No description";
    return c;
}

TCoverArt* TTags::AddCoverArt(const std::string& name, TStream& stream, const std::string& mimeType) {
    TCoverArt* c = AddCoverArt(name);
    c->MIMEType = mimeType;
    c->PictureFormat = PictureFormatFromMIMEType(mimeType);
    c->Stream.CopyFrom(stream, 0);
    // Rewound so the picture's stream is read from its start.
    c->Stream.SetPosition(0);
    return c;
}

TCoverArt* TTags::AddCoverArt(const std::string& name, const std::string& fileName) {
    if (!common::fileExists(fileName)) return nullptr;
    TMemoryStream image;
    if (!image.LoadFromFile(fileName)) return nullptr;  // never a half-read picture
    // The MIME type is sniffed from the bytes, not from the file's extension.
    std::string mime = MIMETypeFromPicture(image.Memory(), static_cast<uint64_t>(image.Size()));
    TCoverArt* c = AddCoverArt(name, image, mime);
    c->Description = common::extractFileName(fileName);
    return c;
}

bool TTags::DeleteCoverArt(int index) { return detail::EraseAt(CoverArts, index); }

void TTags::DeleteAllCoverArts() { detail::ResetList(CoverArts, kCoverArtsCapacity); }

TCoverArt* TTags::AddPicture(TUnifiedPicture&& p) {
    // An unnamed picture is numbered after those already present: with two present it becomes
    // "Cover art 3".
    std::string name = p.Name.empty() ? "Cover art " + std::to_string(CoverArts.size() + 1) : std::move(p.Name);
    TCoverArt* c = AddCoverArt(name);
    c->Description = std::move(p.Description);
    c->MIMEType = std::move(p.MIMEType);
    c->CoverType = p.CoverType;
    c->PictureFormat =
        p.PictureFormat != tpfUnknown ? p.PictureFormat : PicturePointerType(p.Data.data(), p.Data.size());
    c->Width = p.Width;
    c->Height = p.Height;
    c->ColorDepth = p.ColorDepth;
    c->NoOfColors = p.NoOfColors;
    c->Stream.Bytes() = std::move(p.Data);
    return c;
}

bool TTags::AppendCoverArts(TUnifiedTags& unified) {
    // Appends without emptying the list, unlike a load.
    for (TUnifiedPicture& p : unified.Pictures) AddPicture(std::move(p));
    return !unified.Pictures.empty();
}

bool TTags::AppendCoverArts(TFormatTag& tag) {
    TUnifiedTags unified;
    // Pictures are converted whatever ParseCoverArts says.
    Guarded([&] { tag.GetUnifiedTags(unified, true); });
    return AppendCoverArts(unified);
}

bool TTags::LoadAPEv2CoverArts(TAPEv2Tag& fromAPEv2Tag) {
    TUnifiedTags unified;
    Guarded([&] { TAPEv2FormatTag::Convert(fromAPEv2Tag, unified, true); });
    return AppendCoverArts(unified);
}

bool TTags::LoadFlacCoverArts(TFlacTag& fromFlacTag) {
    TUnifiedTags unified;
    Guarded([&] { TFlacFormatTag::Convert(fromFlacTag, unified, true); });
    return AppendCoverArts(unified);
}

bool TTags::LoadID3v2CoverArts(TID3v2Tag& fromID3v2Tag) {
    TUnifiedTags unified;
    Guarded([&] { TID3v2FormatTag::Convert(fromID3v2Tag, unified, true); });
    return AppendCoverArts(unified);
}

bool TTags::LoadOggVorbisAndOpusCoverArts(TFormatTag& fromOggTag) { return AppendCoverArts(fromOggTag); }
bool TTags::LoadMP4CoverArts(TFormatTag& fromMP4Tag) { return AppendCoverArts(fromMP4Tag); }
bool TTags::LoadWMACoverArts(TFormatTag& fromWMATag) { return AppendCoverArts(fromWMATag); }

// --- Native frames -----------------------------------------------------------

bool TTags::ClearAllID3v2FramesByID(TID3v2Frames& id3v2Tag, const std::string& frameID) {
    bool any = false;
    while (id3v2Tag.DeleteFrame(std::string_view(frameID))) any = true;
    return any;
}

bool TTags::ClearAllID3v2FramesTXXXByDescription(TID3v2Frames& id3v2Tag, const std::string& description) {
    bool any = false;
    // Backwards, so deleting frame i leaves the indices still to visit unchanged.
    for (int64_t i = id3v2Tag.FrameCount(); i-- > 0;) {
        if (id3v2Tag.Frame(i)->IDString() != "TXXX") continue;
        std::string d;
        id3v2Tag.GetUserDefinedTextInformation(i, d);
        // DeleteFrame comes first in the || so it runs even once any is already true.
        if (common::equalsNoCase(d, description)) any = id3v2Tag.DeleteFrame(i) || any;
    }
    return any;
}

void TTags::ReSetAlreadyParsedState() {
    for (auto& t : Tags) t->AlreadyParsed = false;
    for (auto& c : CoverArts) c->AlreadyParsed = false;
}

int64_t TTags::GetSize() const {
    int64_t size = 0;
    for (TTagType type : kFormatLoadOrder) {
        const TFormatTag* tag = FormatTag(type);
        // Adds up the tag sizes of the formats that found a tag.
        if (tag->Loaded()) size += tag->TagSize();
    }
    return size;
}

}  // namespace tags
