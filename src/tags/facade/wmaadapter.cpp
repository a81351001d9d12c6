// WMA attributes in the facade: names by the WMA table (others keep their
// own), "WM/Track" as a 0-based track number, "WM/Picture" as pictures.
#include <algorithm>

#include "common/text.h"
#include "tags/facade/coverart.h"
#include "tags/facade/formatadapters.h"
#include "tags/facade/tagslibrary.h"
#include "tags/facade/wmaattributetable.h"

namespace tags {

namespace {

// Reads only the leading decimal digits of the trimmed text and stops at the first other
// character, so "7/12" gives 7, and empty text or text starting with a letter gives 0.
uint64_t Number(const std::string& s) {
    uint64_t v = 0;
    for (char c : common::trimmed(s)) {
        if (c < '0' || c > '9') break;
        v = v * 10 + uint64_t(c - '0');
    }
    return v;
}

}  // namespace

// The load options are ignored, and the result code is whatever the WMA tag's own loader returns.
int TWMAFormatTag::LoadFromFile(const std::string& fileName, const TFormatLoadOptions&) {
    return Tag.LoadFromFile(fileName);
}

// Copies only from another WMA facade tag. A tag of any other format gives false and leaves this
// one unchanged.
bool TWMAFormatTag::Assign(const TFormatTag& source) {
    auto* s = dynamic_cast<const TWMAFormatTag*>(&source);
    if (!s) return false;
    Tag.Assign(s->Tag);
    return true;
}

// Builds the unified view of the frames. Each frame becomes a picture, the held-back track number,
// or an entry whose Item is the frame's index. DeleteEntry relies on that index to find the frame
// again.
void TWMAFormatTag::Convert(const TWMATag& tag, TUnifiedTags& out, bool parseCoverArts) {
    out.SplitsDiscNumbers = true;
    int64_t track = -1;
    for (size_t i = 0; i < tag.Frames.size(); ++i) {
        const TWMATagFrame& f = *tag.Frames[i];
        // HasPictures is set even when pictures are not parsed. A picture frame that cannot be
        // decoded is dropped without an entry.
        if (f.IsCoverArt()) {
            out.HasPictures = true;
            if (!parseCoverArts) continue;
            TUnifiedPicture p;
            uint8_t type = 0;
            if (!tag.GetCoverArtFromFrame(int64_t(i), p.Data, p.MIMEType, type, p.Description)) continue;
            p.CoverType = type;
            out.Pictures.push_back(std::move(p));
            continue;
        }
        // Only the index of the last "WM/Track" frame is kept. It becomes an entry only at the
        // end, and only if no other attribute already produced TRACKNUMBER.
        if (f.Name == "WM/Track") {
            track = int64_t(i);
            continue;
        }
        if (WMAIgnoredAttribute(f.Name)) continue;
        TUnifiedEntry e{WMAAttributeToName(f.Name), {}};
        // A list-valued name has its items joined into lines, so one entry shows every value of
        // the attribute.
        if (IsListName(e.Name)) {
            std::vector<std::string> items;
            f.GetList(items);
            e.Value = ListToLines(items);
        } else {
            e.Value = f.GetText();
        }
        e.Item = int64_t(i);
        out.Entries.push_back(std::move(e));
    }
    // A text attribute that the table names TRACKNUMBER wins over the integer form, so the file
    // shows a single track number.
    const bool haveTrack = std::any_of(out.Entries.begin(), out.Entries.end(),
                                       [](const TUnifiedEntry& e) { return e.Name == "TRACKNUMBER"; });
    if (track >= 0 && !haveTrack) {
        // The attribute is 0-based and the facade is 1-based: a stored integer 4 is shown as "5".
        TUnifiedEntry e{"TRACKNUMBER", std::to_string(tag.Frames[size_t(track)]->GetInteger() + 1)};
        e.Item = track;
        out.Entries.push_back(std::move(e));
    }
}

// Converts again without pictures to get the frame indexes that show under this name, then deletes
// each of those frames.
void TWMAFormatTag::DeleteEntry(const TTag& entry) {
    TUnifiedTags native;
    Convert(Tag, native, false);
    for (int64_t i : ItemsShowing(std::move(native), entry.Name)) Tag.DeleteFrame(i);
}

// Writes the facade's tags back into frames in three passes. First it clears every attribute that
// an incoming name maps to. Then it adds one frame per surviving entry. Last, it replaces the
// picture frames, but only if the pictures changed.
void TWMAFormatTag::Prepare(const TTags& tags) {
    TUnifiedTags native;
    // Pictures are parsed here so that SamePictures can compare them with the incoming cover arts.
    Convert(Tag, native, true);
    const bool samePictures = SamePictures(tags, native);
    // How the file numbers its track: a number left as it was keeps its form
    // (text, 0-based integer or both), so an unrelated edit adds no attribute.
    std::string loadedTrack;
    for (const TUnifiedEntry& e : native.Entries)
        if (e.Name == "TRACKNUMBER") loadedTrack = e.Value;
    bool numericTrack = false, textTrack = false;
    // Which track forms the file holds must be read before the deletion loop below removes them.
    for (const auto& f : Tag.Frames) {
        numericTrack = numericTrack || f->Name == "WM/Track";
        textTrack = textTrack || f->Name == "WM/TrackNumber";
    }
    // An entry with an empty value still clears its attribute here but adds nothing later, which
    // is how a value gets removed. Attributes that no incoming name maps to keep their frames.
    for (const auto& e : tags.Tags) {
        const TNumberKind kind = NumberKindOf(e->Name);
        std::vector<std::string> names{WMANameToAttribute(e->Name)};
        if (kind == TNumberKind::Track) names = {"WM/Track", "WM/TrackNumber"};
        if (kind == TNumberKind::Disc) names = {"WM/PartOfSet"};
        for (const std::string& n : names)
            while (Tag.DeleteFrameByName(n)) {}
    }
    // One track and one disc number: the last entry of each kind (a name
    // typed as "TRACK" after a loaded "TRACKNUMBER" is the newer).
    const TTag* numbers[3] = {};
    // Indexed by number kind. A later non-empty entry overwrites an earlier one, so the last of
    // each kind wins.
    for (const auto& e : tags.Tags)
        if (!e->Value.empty() && NumberKindOf(e->Name) != TNumberKind::None)
            numbers[int(NumberKindOf(e->Name))] = e.get();
    // Entries that go to one attribute under different names ("YEAR" and
    // "RECORDINGDATE" both to "WM/Year"): the name that comes last is the
    // one the caller added or changed. Names that differ only in case are one.
    std::vector<std::pair<std::string, std::string>> lastName;  // attribute, upper-case name
    // Maps each attribute to the upper-cased name of the last non-empty entry that maps to it. It
    // is a linear search over a short list.
    for (const auto& e : tags.Tags) {
        if (e->Value.empty() || NumberKindOf(e->Name) != TNumberKind::None) continue;
        const std::string attribute = WMANameToAttribute(e->Name);
        auto it = std::find_if(lastName.begin(), lastName.end(), [&](const auto& p) { return p.first == attribute; });
        if (it == lastName.end()) lastName.emplace_back(attribute, common::toUpper(e->Name));
        else it->second = common::toUpper(e->Name);
    }
    for (const auto& e : tags.Tags) {
        // Totals are not written on their own. NumberWithTotal folds them into the number's value.
        if (e->Value.empty() || TotalKindOf(e->Name) != TNumberKind::None) continue;
        const TNumberKind kind = NumberKindOf(e->Name);
        // Every number entry except the one chosen above is skipped, so each kind is written once.
        if (kind != TNumberKind::None && numbers[int(kind)] != e.get()) continue;
        if (kind == TNumberKind::Track) {
            const std::string value = NumberWithTotal(tags, e->Value, kind);
            // If the value is "3/12", Number gives 3 and "WM/Track" gets the integer 2. A value of
            // "0", or one with no leading digits, is raised to 1 and stored as 0.
            const uint64_t number = std::max<uint64_t>(Number(value), 1);
            // An unchanged value rewrites only the forms the file already had. A file with only
            // "WM/Track" therefore does not gain "WM/TrackNumber".
            const bool changed = value != loadedTrack;
            if (changed || numericTrack) Tag.AddFrame("WM/Track")->SetInteger(WMT_TYPE_DWORD, number - 1);
            if (changed || textTrack) Tag.AddFrame("WM/TrackNumber")->SetText(value);
            continue;
        }
        if (kind == TNumberKind::Disc) {
            // The disc number is stored only as text, with its total folded in.
            Tag.AddFrame("WM/PartOfSet")->SetText(NumberWithTotal(tags, e->Value, kind));
            continue;
        }
        const std::string attribute = WMANameToAttribute(e->Name);
        auto it = std::find_if(lastName.begin(), lastName.end(), [&](const auto& p) { return p.first == attribute; });
        // Skipped when another name for the same attribute came later. The comparison ignores
        // case.
        if (it != lastName.end() && it->second != common::toUpper(e->Name)) continue;
        if (IsListName(e->Name)) {
            std::vector<std::string> list;
            // The values are read from the tags by name, not from this entry's own value.
            tags.GetList(e->Name, list);
            Tag.AddFrame(attribute)->SetList(list);
        } else {
            Tag.AddFrame(attribute)->SetText(e->Value);
        }
    }
    // Unchanged pictures keep their existing frames and order.
    if (samePictures) return;
    // A damaged picture value was never shown, so it is no one's to delete.
    for (int64_t i = Tag.Count(); i-- > 0;) {
        std::string mime, description;
        int64_t size = 0;
        uint8_t type = 0;
        if (Tag.Frames[size_t(i)]->IsCoverArt() && Tag.GetCoverArtInfo(i, mime, size, description, type))
            Tag.DeleteFrame(i);
    }
    // Each cover art is appended with the MIME type that MIMETypeToWrite picks from the declared
    // type, the picture format and the bytes themselves.
    for (const auto& c : tags.CoverArts)
        Tag.AddCoverArtFrame(c->Stream.Bytes(), MIMETypeToWrite(c->MIMEType, c->PictureFormat, c->Stream.Bytes()),
                             c->Description, uint8_t(c->CoverType));
}

std::vector<TNativeItem> TWMAFormatTag::NativeItems() const {
    std::vector<TNativeItem> items;
    // One item per frame, in frame order. Picture frames get empty text.
    for (const auto& f : Tag.Frames) items.push_back({f->Name, f->IsCoverArt() ? std::string() : f->GetText()});
    return items;
}

TAudioAttributes TWMAFormatTag::AudioAttributes() const {
    TAudioAttributes a;
    a.Channels = Tag.Channels;
    a.SamplesPerSec = Tag.SampleRate;
    a.BitsPerSample = Tag.BitsPerSample;
    // Duration divided by 1000, so a Duration of 215500 gives a PlayTime of 215.5.
    a.PlayTime = double(Tag.Duration) / 1000;
    a.BitRate = Tag.BitRate;
    return a;
}

}  // namespace tags
