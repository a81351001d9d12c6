// CHAP and CTOC frames: fields and sub-frames through a save and a load,
// edits, and the frames that end early.
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "tags/core/stream.h"
#include "tags/id3v2/id3v2library.h"

using namespace tags;
using namespace testenv;

namespace {

// AddFrameEx returns a base frame, cast here to CHAP. The offsets are never set, and after the
// round trip they are expected to read 0xFFFFFFFF.
TID3v2FrameCHAP* AddChapter(TID3v2Tag& tag, const std::string& id, uint32_t start, uint32_t end,
                            const std::string& title) {
    auto* chap = dynamic_cast<TID3v2FrameCHAP*>(tag.AddFrameEx("CHAP"));
    chap->ElementID = id;
    chap->StartTime = start;
    chap->EndTime = end;
    chap->SubFrames->SetText("TIT2", title, teUTF8);
    return chap;
}

// An ASSERT inside a void helper returns only from the helper, so the caller goes on after a
// failure. The stream is rewound because the save leaves its position at the end of what it wrote.
void SaveAndLoad(TID3v2Tag& tag, TID3v2Tag& again) {
    tag.SetAllFrameDataStreams();
    TMemoryStream m;
    ASSERT_EQ(tag.SaveToStream(m), ID3V2LIBRARY_SUCCESS);
    m.SetPosition(0);
    ASSERT_EQ(again.LoadFromStream(m), ID3V2LIBRARY_SUCCESS);
}

}  // namespace

TEST(ID3v2Chapters, SurviveSaveLoadAndEdits) {
    // Every step runs for ID3v2.3 and for ID3v2.4, since the two versions encode frame sizes
    // differently.
    for (uint8_t version : {3, 4}) {
        SCOPED_TRACE(int(version));
        TID3v2Tag tag;
        tag.MajorVersion = version;
        AddChapter(tag, "ch1", 0, 5000, "Intro");
        AddChapter(tag, "ch2", 5000, 9000, "Заключение");
        auto* toc = dynamic_cast<TID3v2FrameCTOC*>(tag.AddFrameEx("CTOC"));
        toc->ElementID = "toc";
        // The two arguments set the top-level and ordered bits, which TopLevelBit and OrderedBit
        // check after the reload.
        toc->SetFlagBits(true, true);
        toc->AddChapter("ch1");
        toc->AddChapter("ch2");
        toc->SubFrames->SetText("TIT2", "Contents", teUTF8);

        TID3v2Tag again;
        SaveAndLoad(tag, again);
        // -1 means no chapter has the id, as the ch3 check below shows.
        const int64_t i = again.FindChapterElementID("ch2");
        ASSERT_GE(i, 0);
        auto* chap = dynamic_cast<TID3v2FrameCHAP*>(again.Frame(i));
        ASSERT_NE(chap, nullptr);
        EXPECT_EQ(chap->StartTime, 5000u);
        EXPECT_EQ(chap->EndTime, 9000u);
        // StartOffset was never set, so this checks the value a new CHAP starts with.
        EXPECT_EQ(chap->StartOffset, 0xFFFFFFFFu);
        EXPECT_EQ(chap->SubFrames->GetText("TIT2"), "Заключение");
        auto* readToc = dynamic_cast<TID3v2FrameCTOC*>(again.Frame(again.FrameExists("CTOC")));
        ASSERT_NE(readToc, nullptr);
        EXPECT_TRUE(readToc->TopLevelBit() && readToc->OrderedBit());
        EXPECT_EQ(readToc->ChildElementIDs, (std::vector<std::string>{"ch1", "ch2"}));
        EXPECT_EQ(readToc->SubFrames->GetText("TIT2"), "Contents");
        EXPECT_EQ(again.FindChapterElementID("ch3"), -1);

        // Edits of a loaded chapter reach the file; untouched bytes stay.
        chap->SubFrames->SetText("TIT2", "Outro", teUTF8);
        chap->EndTime = 9500;
        readToc->DeleteChapter("ch1");
        TID3v2Tag third;
        SaveAndLoad(again, third);
        auto* edited = dynamic_cast<TID3v2FrameCHAP*>(third.Frame(third.FindChapterElementID("ch2")));
        EXPECT_EQ(edited->SubFrames->GetText("TIT2"), "Outro");
        EXPECT_EQ(edited->EndTime, 9500u);
        // ch1 was not edited, so its encoded bytes must equal those from the earlier load.
        auto* first = dynamic_cast<TID3v2FrameCHAP*>(third.Frame(third.FindChapterElementID("ch1")));
        EXPECT_EQ(first->Data(),
                  dynamic_cast<TID3v2FrameCHAP*>(again.Frame(again.FindChapterElementID("ch1")))->Data());
        // DeleteChapter removes only the id from the table of contents; the ch1 CHAP frame itself
        // remains, as found above.
        EXPECT_EQ(dynamic_cast<TID3v2FrameCTOC*>(third.Frame(third.FrameExists("CTOC")))->ChildElementIDs,
                  (std::vector<std::string>{"ch2"}));
    }
}

TEST(ID3v2Chapters, ShortAndDamagedFrames) {
    // A CHAP frame that ends right after its values has no sub-frames; one
    // that ends inside them keeps its bytes unread and unchanged.
    const std::string bare = "ch1" + std::string(1, '\0') + be(0, 4) + be(5000, 4) + be(~0u, 4) + be(~0u, 4);
    // 10 bytes: the 4 of the id, the start time and half of the end time.
    const std::string cut = bare.substr(0, 10);
    std::string frames;
    // Each frame has a 4-character id, a 4-byte big-endian size, two flag bytes and then its data,
    // as in ID3v2.3.
    for (const std::string& data : {bare, cut}) frames += "CHAP" + be(data.size(), 4) + be(0, 2) + data;
    // The frames take 30 + 20 = 50 bytes, under 128, so one low size byte is the same whether the
    // size is plain or synchsafe.
    TMemoryStream m("ID3" + std::string("\x03\x00\x00", 3) + be(0, 3) + be(frames.size(), 1) + frames);
    TID3v2Tag tag;
    ASSERT_EQ(tag.LoadFromStream(m), ID3V2LIBRARY_SUCCESS);
    // The cut frame loads too rather than failing the whole tag.
    ASSERT_EQ(tag.FrameCount(), 2);
    auto* a = dynamic_cast<TID3v2FrameCHAP*>(tag.Frame(0));
    EXPECT_EQ(a->EndTime, 5000u);
    EXPECT_EQ(a->SubFrames->FrameCount(), 0);
    tag.SetAllFrameDataStreams();
    // Re-encoding the whole frame reproduces its bytes; the cut one keeps the 10 bytes it was read
    // from.
    EXPECT_EQ(tag.Frame(0)->Data(), bare);
    EXPECT_EQ(tag.Frame(1)->Data(), cut);

    // A child listed twice goes with one deletion; the count byte holds 255.
    TID3v2FrameCTOC toc(&tag);
    toc.AddChapter("x");
    toc.AddChapter("y");
    toc.AddChapter("x");
    // Both copies of x go, so a second deletion finds nothing and returns false.
    EXPECT_TRUE(toc.DeleteChapter("x"));
    EXPECT_EQ(toc.ChildElementIDs, std::vector<std::string>{"y"});
    EXPECT_FALSE(toc.DeleteChapter("x"));
    // y plus 254 copies of c makes 255 children, the most that the count byte can hold; a 256th is
    // refused.
    for (int i = 0; i < 254; ++i) EXPECT_TRUE(toc.AddChapter("c"));
    EXPECT_FALSE(toc.AddChapter("one too many"));
}
