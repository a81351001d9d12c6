// FLAC and Ogg FLAC in the facade: Vorbis comment names are the entry names,
// PICTURE blocks the pictures.
#include "tags/facade/formatadapters.h"

#include "common/text.h"
#include "tags/facade/tagslibrary.h"

namespace tags {

// A new FLAC tag takes the library-wide default padding to write.
TFlacFormatTag::TFlacFormatTag() { Tag.PaddingSizeToWrite = kTagsLibraryDefaults.PaddingToWrite; }

// Cover-art parsing follows the options only when ApplyParseOptions is set.
int TFlacFormatTag::LoadFromFile(const std::string& fileName, const TFormatLoadOptions& options) {
    if (options.ApplyParseOptions) Tag.ParseCoverArts = options.ParseCoverArts;
    if (!options.OpenFile) return Tag.LoadFromFile(fileName, options.Buffered);
    // A stream the caller already opened is read in place, and the path is recorded afterwards
    // because loading from a stream gives the tag no file name.
    int result = Tag.LoadFromStream(*options.OpenFile, options.Buffered);
    Tag.FileName = fileName;
    return result;
}

int TFlacFormatTag::LoadFromStream(TStream& stream, const TFormatLoadOptions& options) {
    // Only Buffered is taken from the options; ParseCoverArts and OpenFile play no part here.
    return Tag.LoadFromStream(stream, options.Buffered);
}

// A removal leaves no room for a later tag: the file should end up as small
// as the tag-less stream.
int TFlacFormatTag::RemoveFromFile(const std::string& fileName) { return RemoveFlacTagFromFile(fileName, 0, false); }

bool TFlacFormatTag::Assign(const TFormatTag& source) {
    auto* s = dynamic_cast<const TFlacFormatTag*>(&source);
    if (!s) return false;
    Tag.Assign(s->Tag);
    return true;
}

// Only text comments become entries, each keeping its position in tag.Tags as Item so that
// DeleteEntry can delete that native field. Names that IsListName accepts get their values joined
// by ListToLines.
void TFlacFormatTag::Convert(TFlacTag& tag, TUnifiedTags& out, bool parseCoverArts) {
    for (size_t i = 0; i < tag.Tags.size(); ++i) {
        TVorbisComment& c = *tag.Tags[i];
        if (c.Format != vcfText) continue;
        TUnifiedEntry e{c.Name, {}};
        if (IsListName(c.Name)) {
            std::vector<std::string> items;
            c.GetList(items);
            e.Value = ListToLines(items);
        } else {
            e.Value = c.GetText();
        }
        e.Item = static_cast<int64_t>(i);
        out.Entries.push_back(std::move(e));
    }
    // HasPictures is also set when pictures were skipped unparsed, so a tag with only skipped
    // pictures still reports some.
    out.HasPictures = tag.CoverArtCount() > 0 || tag.PicturesSkipped();
    out.PicturesSkipped = tag.PicturesSkipped();
    if (!parseCoverArts) return;
    for (int i = 0; i < tag.CoverArtCount(); ++i) {
        TMemoryStream image;
        TFlacTagCoverArtInfo info;
        // A picture that cannot be extracted is left out; titles number pictures by position, from
        // 1.
        if (!tag.GetCoverArt(i, image, info)) continue;
        out.Pictures.push_back(UnifiedPictureOf(info, std::move(image.Bytes()), "Cover art " + std::to_string(i + 1)));
    }
}

void TFlacFormatTag::DeleteEntry(const TTag& entry) {
    TUnifiedTags native;
    Convert(Tag, native, false);
    for (int64_t i : ItemsShowing(std::move(native), entry.Name)) Tag.DeleteFrame(static_cast<int>(i));
}

void TFlacFormatTag::Prepare(const TTags& tags) {
    Tag.UpperCaseFieldNamesToWrite = tags.UpperCaseFieldNamesToWrite;
    TUnifiedTags native;
    Convert(Tag, native, true);
    // The pictures are compared before PrepareFields changes Tag, against the tag's state as
    // loaded.
    const bool samePictures = SamePictures(tags, native);
    PrepareFields(
        tags, std::move(native), Tag.Count(), [&](int i) { Tag.DeleteFrame(i); },
        [&](const TTag& e, const std::vector<std::string>* list) {
            if (list) Tag.AddTag(e.Name)->SetList(*list);
            else Tag.AddTextTag(e.Name, e.Value);
        });

    // Skipped pictures are in the list the facade completed before saving.
    if (samePictures && !Tag.PicturesSkipped()) return;
    // Changed pictures, or skipped pictures that are now in the list, replace every existing
    // PICTURE block.
    Tag.DeleteAllCoverArts();
    for (const auto& c : tags.CoverArts) {
        TMemoryStream image(c->Stream.Bytes());
        Tag.SetCoverArt(Tag.AddMetaDataCoverArt(nullptr, 0), image, PictureInfoOf(*c));
    }
}

std::vector<TNativeItem> TFlacFormatTag::NativeItems() const {
    std::vector<TNativeItem> items;
    // GetText only marks the field as read.
    for (const auto& c : Tag.Tags) items.push_back({c->Name, const_cast<TVorbisComment&>(*c).GetText()});
    return items;
}

TAudioAttributes TFlacFormatTag::AudioAttributes() const {
    TAudioAttributes a;
    a.Channels = Tag.FChannels;
    a.SamplesPerSec = Tag.FSampleRate;
    a.BitsPerSample = Tag.FBitsPerSample;
    a.SampleCount = Tag.FSamples;
    a.BitRate = Tag.FBitrate;
    a.PlayTime = Tag.Playtime();
    return a;
}

}  // namespace tags
