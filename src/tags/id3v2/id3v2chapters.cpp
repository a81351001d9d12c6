// Chapter (CHAP) and table-of-contents (CTOC) frames: fields, then frames
// of their own in the tag's version layout.
#include <algorithm>

#include "tags/core/bytes.h"
#include "tags/id3v2/id3v2library.h"

namespace tags {

namespace {

// Chapters inside chapters are legal but rare; this deep, the bytes are
// kept as they are rather than read (and a crafted file cannot exhaust
// the stack).
constexpr int kMostNesting = 4;

// A text up to its 00 (or the end); false when nothing is left to read.
bool ReadTerminated(TStream& s, std::string& out) {
    out.clear();
    char c;
    bool any = false;
    while (s.Read(&c, 1) == 1) {
        any = true;
        if (c == '\0') return true;
        out += c;
    }
    return any;
}

void AppendTerminated(std::string& out, const std::string& text) {
    // Element IDs are Latin-1 in the file; only that range survives.
    for (unsigned char c : text)
        if (c != 0) out += char(c);
    out += '\0';
}

std::string RenderSubFrames(TID3v2Frames& frames) {
    TMemoryStream m;
    frames.WriteAllFrames(m);
    return std::move(m.Bytes());
}

}  // namespace

bool TID3v2FrameWithSubFrames::ParseSubFrames(TStream& data) {
    SubFrames->DeleteAllFrames();
    if (!SubFrames->Root) return false;
    // A damaged sub-frame ends the list; it is no fault of the tag.
    bool& error = SubFrames->Root->FError;
    const bool before = error;
    while (data.Position() < data.Size() && SubFrames->LoadFrame(data)) {}
    error = before;
    // A picture left unread (ParseCoverArts off) could not be written back.
    for (const auto& f : SubFrames->Frames)
        if (f->DataSkipped()) return false;
    return true;
}

bool TID3v2FrameCHAP::Parse() {
    FParsed = false;
    if (Compressed || Encrypted || Unsynchronised || SubFrames->Depth > kMostNesting) return false;
    TMemoryStream data(Data());
    uint8_t v[16];
    if (!ReadTerminated(data, ElementID) || !data.ReadBuffer(v, 16)) return false;
    StartTime = ReadBE32(v);
    EndTime = ReadBE32(v + 4);
    StartOffset = ReadBE32(v + 8);
    EndOffset = ReadBE32(v + 12);
    FParsed = ParseSubFrames(data);
    return FParsed;
}

void TID3v2FrameCHAP::SetData() {
    if (!FParsed && !Data().empty()) return;
    std::string d;
    AppendTerminated(d, ElementID);
    AppendBE32(d, StartTime);
    AppendBE32(d, EndTime);
    AppendBE32(d, StartOffset);
    AppendBE32(d, EndOffset);
    d += RenderSubFrames(*SubFrames);
    Data() = std::move(d);
    FParsed = true;
}

void TID3v2FrameCHAP::AssignFields(const TID3v2FrameWithSubFrames& source) {
    const auto& s = static_cast<const TID3v2FrameCHAP&>(source);
    ElementID = s.ElementID;
    StartTime = s.StartTime, EndTime = s.EndTime;
    StartOffset = s.StartOffset, EndOffset = s.EndOffset;
    FParsed = s.FParsed;
}

bool TID3v2FrameCTOC::Parse() {
    FParsed = false;
    if (Compressed || Encrypted || Unsynchronised || SubFrames->Depth > kMostNesting) return false;
    TMemoryStream data(Data());
    uint8_t fc[2];
    if (!ReadTerminated(data, ElementID) || !data.ReadBuffer(fc, 2)) return false;
    CTOCFlags = fc[0];
    ChildElementIDs.clear();
    for (int i = 0; i < fc[1]; ++i) {
        std::string child;
        if (!ReadTerminated(data, child)) return false;
        ChildElementIDs.push_back(std::move(child));
    }
    FParsed = ParseSubFrames(data);
    return FParsed;
}

void TID3v2FrameCTOC::SetData() {
    if (!FParsed && !Data().empty()) return;
    std::string d;
    AppendTerminated(d, ElementID);
    d += char(CTOCFlags);
    const size_t n = std::min<size_t>(ChildElementIDs.size(), 255);
    d += char(n);
    for (size_t i = 0; i < n; ++i) AppendTerminated(d, ChildElementIDs[i]);
    d += RenderSubFrames(*SubFrames);
    Data() = std::move(d);
    FParsed = true;
}

void TID3v2FrameCTOC::AssignFields(const TID3v2FrameWithSubFrames& source) {
    const auto& s = static_cast<const TID3v2FrameCTOC&>(source);
    ElementID = s.ElementID;
    CTOCFlags = s.CTOCFlags;
    ChildElementIDs = s.ChildElementIDs;
    FParsed = s.FParsed;
}

void TID3v2FrameCTOC::SetFlagBits(bool TopLevelBit, bool OrderedBit) {
    CTOCFlags = uint8_t((TopLevelBit ? 0x02 : 0) | (OrderedBit ? 0x01 : 0));
}

bool TID3v2FrameCTOC::AddChapter(std::string_view ElementID) {
    if (ChildElementIDs.size() >= 255) return false;
    ChildElementIDs.emplace_back(ElementID);
    return true;
}

bool TID3v2FrameCTOC::DeleteChapter(std::string_view ElementID) {
    bool any = false;
    for (size_t i = ChildElementIDs.size(); i-- > 0;)
        if (ChildElementIDs[i] == ElementID) {
            ChildElementIDs.erase(ChildElementIDs.begin() + std::ptrdiff_t(i));
            any = true;
        }
    return any;
}

int64_t TID3v2Frames::FindChapterElementID(std::string_view ChapterElementID) const {
    for (size_t i = 0; i < Frames.size(); ++i)
        if (const auto* chap = dynamic_cast<const TID3v2FrameCHAP*>(Frames[i].get()))
            if (chap->ElementID == ChapterElementID) return int64_t(i);
    return -1;
}

}  // namespace tags
