/*
 * Tests the library's two stream kinds. TFileStream is checked for create, read and read-write
 * opens, a reader excluding a writer, reads served from a block cache, and refusal of FIFOs and
 * folders. TMemoryStream is checked for zero-filled growth on write, copying from another stream,
 * and ReadBytes when asked for more than it holds. Each file test works in its own TempDir.
 */
#include "tags/core/stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "support/tempdir.h"

using namespace tags;

namespace {
// A file in a folder of its own.
struct TempFile {
    testenv::TempDir dir;
    // `dir` is declared first, so it is built before `file()` is called in this initializer.
    std::string path = dir.file("file");
};
}  // namespace

TEST(FileStream, ReadWriteSeekAndSize) {
    TempFile tmp;
    {
        auto f = TFileStream::Open(tmp.path, TFileMode::fmCreate);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Write("hello world", 11), 11);
        EXPECT_EQ(f->Size(), 11);
        // Seek returns the new position: 11 - 5 = 6.
        EXPECT_EQ(f->Seek(-5, TSeekOrigin::soEnd), 6);
        std::string tail;
        EXPECT_TRUE(f->ReadBytes(tail, 5));
        EXPECT_EQ(tail, "world");
        // After the read the position was 11. Truncating to 5 moves it back to the new end.
        EXPECT_TRUE(f->SetSize(5));
        EXPECT_EQ(f->Position(), 5);
        EXPECT_TRUE(f->Good());
    }
    auto f = TFileStream::Open(tmp.path, TFileMode::fmOpenRead);
    ASSERT_TRUE(f);
    std::string all;
    // A short read returns false but still hands back the 5 bytes that were there.
    EXPECT_FALSE(f->ReadBytes(all, 1000));  // asks more than there is
    EXPECT_EQ(all, "hello");
}

TEST(FileStream, ReadersExcludeWriters) {
    TempFile tmp;
    auto reader = TFileStream::Open(tmp.path, TFileMode::fmOpenRead);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(TFileStream::Open(tmp.path, TFileMode::fmOpenRead));
    // A second reader is allowed, but while any reader is open a read-write open is refused.
    EXPECT_FALSE(TFileStream::Open(tmp.path, TFileMode::fmOpenReadWrite));
    reader.reset();
    EXPECT_TRUE(TFileStream::Open(tmp.path, TFileMode::fmOpenReadWrite));
    EXPECT_FALSE(TFileStream::Open(tmp.path + ".missing", TFileMode::fmOpenRead));
}

// A file opened for reading is served from a cache of its blocks: every
// read, wherever it falls and however the cache has been filled and evicted
// before, gives the file's bytes.
TEST(FileStream, CachedReadsGiveTheFilesBytes) {
    TempFile tmp;
    std::string bytes(100000, '\0');
    uint32_t x = 12345;
    // A linear congruential generator, taking its top byte, fills the file with the same
    // pseudorandom bytes on every run, so a block served from the wrong place shows as a mismatch.
    for (char& c : bytes) c = char((x = x * 1103515245 + 12345) >> 24);
    {
        auto f = TFileStream::Open(tmp.path, TFileMode::fmCreate);
        ASSERT_TRUE(f && f->WriteBuffer(bytes.data(), int64_t(bytes.size())));
    }
    auto f = TFileStream::Open(tmp.path, TFileMode::fmOpenRead);
    ASSERT_TRUE(f);
    struct Case {
        int64_t pos, count;
    };
    // The cases mix small and large reads, reads near and past the end ({100000, 4} reads
    // nothing), and jumps back and forth, which force the cache to be refilled and entries
    // evicted.
    std::vector<Case> cases = {
        {0, 10},     {99872, 128}, {99990, 20}, {4090, 12},   {8190, 4100},  {50, 16384},   {99000, 999}, {0, 100000},
        {12, 1},     {100000, 4},  {99999, 1},  {4096, 4096}, {40000, 300},  {16000, 9000}, {60000, 10},  {70000, 10},
        {80000, 10}, {90000, 10},  {1000, 10},  {30000, 10},  {45000, 10},   {55000, 10},   {65000, 10},  {75000, 10},
        {85000, 10}, {95000, 10},  {5000, 10},  {25000, 10},  {35000, 8000}, {0, 10},
    };
    // Walking on block by block fetches ever longer runs.
    for (int64_t pos = 20000; pos < 70000; pos += 700) cases.push_back({pos, 700});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << "+" << c.count);
        ASSERT_TRUE(f->SetPosition(c.pos));
        std::string got(size_t(c.count), '?');
        const int64_t n = f->Read(got.data(), c.count);
        // This is the count expected after clipping at the end of the file. At 99990 with 20
        // asked, 10 bytes come back. At 100000, none do.
        const int64_t want = std::clamp<int64_t>(int64_t(bytes.size()) - c.pos, 0, c.count);
        ASSERT_EQ(n, want);
        // The start is clamped so that substr is never given a position past the end of `bytes`.
        EXPECT_EQ(got.substr(0, size_t(n)), bytes.substr(size_t(std::min<int64_t>(c.pos, 100000)), size_t(n)));
        EXPECT_EQ(f->Position(), c.pos + n);
    }
}

TEST(FileStream, ReadingRefusesWhatIsNotARegularFile) {
    testenv::TempDir dir;
    const std::string fifo = dir.at("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Refused at once, not left waiting for a writer.
    EXPECT_FALSE(TFileStream::Open(fifo, TFileMode::fmOpenRead));
    // A folder is refused too, even though it opens for reading at the system level.
    EXPECT_FALSE(TFileStream::Open(dir.path, TFileMode::fmOpenRead));
}

TEST(MemoryStream, GrowsOnWriteAndCopiesInBlocks) {
    TMemoryStream m;
    // Writing at position 4 of an empty stream fills the gap with zero bytes.
    m.Seek(4, TSeekOrigin::soBeginning);
    m.Write("ab", 2);
    EXPECT_EQ(m.Bytes(), std::string("\0\0\0\0ab", 6));
    // A negative target position is refused with -1.
    EXPECT_EQ(m.Seek(-1, TSeekOrigin::soBeginning), -1);

    std::string big(3 << 20, 'x');
    big[(3 << 20) - 1] = 'y';
    TMemoryStream src(big), dst;
    src.Seek(100, TSeekOrigin::soBeginning);
    // Although the source stands at 100, a count of 0 copies all 3 MiB from its start, more than
    // one block's worth.
    EXPECT_EQ(dst.CopyFrom(src, 0), static_cast<int64_t>(big.size()));  // 0 = whole source
    EXPECT_EQ(dst.Bytes(), big);
    src.Seek(-3, TSeekOrigin::soEnd);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(src, 10), 3);  // stops at the source's end
}

TEST(MemoryStream, ReadBytesDoesNotTrustLyingSizes) {
    TMemoryStream m(std::string("abc"));
    std::string out;
    // A request for 2^40 bytes must not reserve that much. It fails and yields the 3 bytes that
    // exist.
    EXPECT_FALSE(m.ReadBytes(out, int64_t(1) << 40));
    EXPECT_EQ(out, "abc");
}
