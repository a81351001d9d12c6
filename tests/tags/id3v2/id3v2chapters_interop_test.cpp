// Chapters against mutagen, which reads and writes CHAP and CTOC frames:
// ours read by it, its read by ours, and its saved again by ours.
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/tempdir.h"
#include "tags/id3v2/id3v2library.h"

using namespace tags;
using namespace testenv;

namespace {

// One line a chapter or table: what both sides must agree on.
constexpr const char* kList = R"PY(import sys
from mutagen.id3 import ID3
t = ID3(sys.argv[1])
for f in t.getall("CHAP"):
    print("CHAP", f.element_id, f.start_time, f.end_time, f.start_offset, f.end_offset, f.sub_frames["TIT2"].text[0])
for f in t.getall("CTOC"):
    print("CTOC", f.element_id, int(f.flags), ",".join(f.child_element_ids), f.sub_frames["TIT2"].text[0])
)PY";

// The script covers three title encodings (3 is UTF-8, 1 is UTF-16 and 0 is Latin-1), one chapter
// with both offsets at 0xFFFFFFFF and one with real offsets, and a CTOC with the top-level and
// ordered flags; argv[2] picks ID3v2.3 or ID3v2.4 for the save.
constexpr const char* kWrite = R"PY(import sys
from mutagen.id3 import ID3, CHAP, CTOC, CTOCFlags, TIT2
t = ID3()
t.add(CHAP(element_id="intro", start_time=0, end_time=4200, start_offset=0xFFFFFFFF, end_offset=0xFFFFFFFF,
           sub_frames=[TIT2(encoding=3, text=["Вступление"])]))
t.add(CHAP(element_id="main", start_time=4200, end_time=60000, start_offset=100, end_offset=900,
           sub_frames=[TIT2(encoding=1, text=["Main part"])]))
t.add(CTOC(element_id="toc", flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED, child_element_ids=["intro", "main"],
           sub_frames=[TIT2(encoding=0, text=["Contents"])]))
t.save(sys.argv[1], v2_version=int(sys.argv[2]))
)PY";

// Prints the same lines as kList in the same order: every CHAP first, then every CTOC, each in
// Frames order. That lets one string comparison check every field at once.
std::string Ours(TID3v2Tag& tag) {
    std::string out;
    // dynamic_cast yields null for frames of other types, so they are skipped.
    for (const auto& f : tag.Frames)
        if (auto* c = dynamic_cast<TID3v2FrameCHAP*>(f.get()))
            out += "CHAP " + c->ElementID + " " + std::to_string(c->StartTime) + " " + std::to_string(c->EndTime) +
                   " " + std::to_string(c->StartOffset) + " " + std::to_string(c->EndOffset) + " " +
                   c->SubFrames->GetText("TIT2") + "\n";
    for (const auto& f : tag.Frames)
        if (auto* t = dynamic_cast<TID3v2FrameCTOC*>(f.get())) {
            std::string children;
            // The comma goes only between ids, as in Python's ",".join, so an empty child list
            // prints an empty field.
            for (const auto& id : t->ChildElementIDs) children += (children.empty() ? "" : ",") + id;
            out += "CTOC " + t->ElementID + " " + std::to_string(t->CTOCFlags) + " " + children + " " +
                   t->SubFrames->GetText("TIT2") + "\n";
        }
    return out;
}

}  // namespace

// The test is skipped rather than failed when no Python with mutagen is found.
TEST(ID3v2ChaptersInterop, RoundTripWithMutagen) {
    const std::string python = mutagenPython();
    if (python.empty()) GTEST_SKIP() << "mutagen is not installed";
    TempDir dir;
    const std::string list = dir.file("list.py", kList), write = dir.file("write.py", kWrite);
    // Each version runs the whole cycle on its own file, named a3.mp3 or a4.mp3.
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        // Theirs, read by ours.
        const std::string path = dir.file("a" + std::to_string(version) + ".mp3", std::string(2000, '\0'));
        ASSERT_EQ(run(python + " " + shellQuote(write) + " " + shellQuote(path) + " " + std::to_string(version)).status,
                  0);
        const Output theirs = run(python + " " + shellQuote(list) + " " + shellQuote(path));
        ASSERT_EQ(theirs.status, 0) << theirs.err;
        TID3v2Tag tag;
        ASSERT_EQ(tag.LoadFromFile(path), ID3V2LIBRARY_SUCCESS);
        // Comparing whole listings checks ids, times, offsets, flags, child order and titles. The
        // find also guards against both sides printing nothing.
        EXPECT_EQ(Ours(tag), theirs.out);
        EXPECT_NE(theirs.out.find("Вступление"), std::string::npos);

        // Edited and saved by ours, read by theirs.
        auto* main = dynamic_cast<TID3v2FrameCHAP*>(tag.Frame(tag.FindChapterElementID("main")));
        ASSERT_NE(main, nullptr);
        main->EndTime = 61000;
        main->SubFrames->SetText("TIT2", "Основная часть", teUTF8);
        // Both chapter tests take this step before every save, after fields have been edited.
        tag.SetAllFrameDataStreams();
        ASSERT_EQ(tag.SaveToFile(path), ID3V2LIBRARY_SUCCESS);
        const Output after = run(python + " " + shellQuote(list) + " " + shellQuote(path));
        ASSERT_EQ(after.status, 0) << after.err;
        TID3v2Tag again;
        ASSERT_EQ(again.LoadFromFile(path), ID3V2LIBRARY_SUCCESS);
        EXPECT_EQ(Ours(again), after.out);
        // Only the end time and title were changed; start 4200 and offsets 100 and 900 must come
        // back as mutagen first wrote them.
        EXPECT_NE(after.out.find("CHAP main 4200 61000 100 900 Основная часть"), std::string::npos) << after.out;
    }
}
