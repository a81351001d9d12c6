// Saving: the INFO list, "bext" and "cart" are written again after "WAVE"
// (after "ds64" in RF64); every other chunk follows as it was.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/files.h"
#include "tags/core/bytes.h"
#include "tags/core/replacefile.h"
#include "tags/id3v2/id3v2container.h"
#include "tags/wav/wavlayout.h"
#include "tags/wav/wavtaglibrary.h"

namespace tags {

using namespace wav;

namespace {

// These chunks are rebuilt from the tag on each save; their old copies are never written back.
bool Replaced(const TRiffChunk& c) {
    return c.Id == "bext" || c.Id == "cart" || (c.Id == "LIST" && c.ListType == "INFO");
}

bool Copy(TStream& from, TStream& to, int64_t at, int64_t count) {
    // A count of zero or less succeeds without touching either stream. Otherwise exactly count
    // bytes must be copied.
    return count <= 0 || (from.SetPosition(at) && to.CopyFrom(from, count) == count);
}

// A new ID3v2 tag chunk in place of the one at At (-1: none yet, the
// chunk goes after the others).
struct TTagChunkChange {
    int64_t At = -1;
    std::string Chunk;  // whole, pad byte included; empty: no tag chunk
};

// The whole new file into out.
int WriteWav(TStream& src, const TRiffLayout& l, const std::string& chunks, TStream& out,
             const TTagChunkChange* id3 = nullptr) {
    const int64_t end = src.Size();
    // The new form size is 4 for "WAVE", plus the new chunks, the new ID3v2 chunk, ds64 and every
    // kept chunk.
    uint64_t riff = 4 + chunks.size();
    auto isOldTag = [&](const TRiffChunk& c) { return id3 && c.Header == id3->At; };
    if (id3) riff += id3->Chunk.size();
    size_t first = 0;
    if (l.RF64 && !l.Chunks.empty() && l.Chunks[0].Id == "ds64") {
        // Kept chunks are counted only up to the stream end, so a missing pad byte is not counted.
        riff += uint64_t(std::min(l.Chunks[0].End, end) - l.Chunks[0].Header);
        first = 1;
    }
    for (size_t i = first; i < l.Chunks.size(); ++i)
        if (!Replaced(l.Chunks[i]) && !isOldTag(l.Chunks[i]))
            riff += uint64_t(std::min(l.Chunks[i].End, end) - l.Chunks[i].Header);
    if (!l.RF64 && riff > 0xFFFFFFFFu) return WAVTAGLIBRARY_ERROR_SIZE_OVERFLOW;

    // Copies everything up to and including "WAVE", with any leading ID3v2 tag; the old size field
    // is overwritten below.
    if (!Copy(src, out, 0, l.Start + 12)) return WAVTAGLIBRARY_ERROR;
    if (first) {
        if (!Copy(src, out, l.Chunks[0].Header, std::min(l.Chunks[0].End, end) - l.Chunks[0].Header))
            return WAVTAGLIBRARY_ERROR;
    }
    char size[8];
    WriteLE64(size, riff);
    // In RF64 the 8-byte size goes into ds64 at Start+20, and the 32-bit field keeps its copied
    // value. Otherwise the low 4 bytes of the little-endian value go to Start+4. Writing resumes
    // at the end afterward.
    if (!out.SetPosition(l.Start + (l.RF64 ? 20 : 4)) || !out.WriteBuffer(size, l.RF64 ? 8 : 4) ||
        !out.Seek(0, TSeekOrigin::soEnd) || !out.WriteBuffer(chunks.data(), int64_t(chunks.size())))
        return WAVTAGLIBRARY_ERROR_WRITING_FILE;
    for (size_t i = first; i < l.Chunks.size(); ++i) {
        const TRiffChunk& c = l.Chunks[i];
        // The old ID3v2 chunk is replaced where it stood. An empty Chunk writes nothing, which
        // removes it.
        if (isOldTag(c)) {
            if (!out.WriteBuffer(id3->Chunk.data(), int64_t(id3->Chunk.size())))
                return WAVTAGLIBRARY_ERROR_WRITING_FILE;
        } else if (!Replaced(c) && !Copy(src, out, c.Header, std::min(c.End, end) - c.Header)) {
            return WAVTAGLIBRARY_ERROR;
        }
    }
    // A tag that had no chunk before goes after all the others.
    if (id3 && id3->At < 0 && !out.WriteBuffer(id3->Chunk.data(), int64_t(id3->Chunk.size())))
        return WAVTAGLIBRARY_ERROR_WRITING_FILE;
    // Whatever follows the RIFF body stays after it.
    if (!Copy(src, out, l.WalkEnd, end - l.WalkEnd)) return WAVTAGLIBRARY_ERROR;
    return WAVTAGLIBRARY_SUCCESS;
}

// The ID3v2 tag chunk a save writes along with the others; false when the
// tag is not to be written with them (its chunk stays as it is).
bool TagChunkChange(TStream& file, const TRiffLayout& l, const std::function<int(int64_t, std::string&)>& render,
                    TTagChunkChange& change) {
    // Only a RIFF that starts at offset 0 is handled; with a leading ID3v2 tag, no tag chunk is
    // written.
    if (l.Start != 0) return false;
    const id3v2::TContainerTag at = id3v2::LocateContainerTag(file, 0);
    if (at.Result != ID3V2LIBRARY_SUCCESS) return false;
    const auto old =
        std::find_if(l.Chunks.begin(), l.Chunks.end(), [&](const TRiffChunk& c) { return c.Header == at.ChunkStart; });
    // A tag found in a chunk the walk did not list, or in one that is rebuilt anyway, is left as
    // it is.
    if (at.ChunkStart >= 0 && (old == l.Chunks.end() || Replaced(*old))) return false;
    std::string tag;
    // The renderer gets the room of the existing chunk, or 0 for a new one. A nonzero return
    // leaves the tag chunk unchanged.
    if (render(at.ChunkStart >= 0 ? at.Room : 0, tag) != 0) return false;
    change.At = at.ChunkStart;
    // An empty tag still records At, so WriteWav drops the old chunk. When there was no old chunk,
    // nothing changes.
    if (tag.empty()) return true;
    // The chunk keeps its name ("ID32" stays "ID32").
    change.Chunk = at.ChunkStart >= 0 ? old->Id : "id3 ";
    AppendLE32(change.Chunk, uint32_t(tag.size()));
    change.Chunk += tag;
    if (tag.size() & 1) change.Chunk += '\0';
    // A last chunk that lacks its pad byte gets it before a new chunk.
    if (at.ChunkStart < 0 && !l.Chunks.empty() && l.Chunks.back().End > file.Size()) change.Chunk.insert(0, 1, '\0');
    return true;
}

}  // namespace

int TWAVTag::SaveToFile(const std::string& Name) {
    try {
        // Resolving the path makes the replacement land on the link's target. When resolving
        // fails, the given name is used.
        char* real = ::realpath(Name.c_str(), nullptr);
        const std::string path = real ? real : Name;
        std::free(real);
        struct stat st {};
        const bool exists = ::stat(path.c_str(), &st) == 0;
        // A file with no write bit for anyone is reported as read-only before anything is written.
        if (exists && (st.st_mode & 0222) == 0) return WAVTAGLIBRARY_ERROR_READ_ONLY;
        if (exists) common::removeStaleTemporaries(path);
        RemoveEmptyFrames();
        const std::string chunks = CreateTagChunks();
        if (!exists) {
            // A new file holds the chunks alone.
            int rc = ReplaceFileThroughTemp(path, [&](TFileStream& out) {
                std::string riff = "RIFF";
                AppendLE32(riff, uint32_t(4 + chunks.size()));
                riff += "WAVE" + chunks;
                return out.WriteBuffer(riff.data(), int64_t(riff.size())) ? 0 : -1;
            });
            return rc == 0 ? WAVTAGLIBRARY_SUCCESS : WAVTAGLIBRARY_ERROR_WRITING_FILE;
        }
        auto file = TFileStream::Open(path, TFileMode::fmOpenReadWrite);
        // A failure to open because of a lock is told apart from other failures to open.
        if (!file)
            return errno == EWOULDBLOCK || errno == EAGAIN ? WAVTAGLIBRARY_ERROR_NEED_EXCLUSIVE_ACCESS
                                                           : WAVTAGLIBRARY_ERROR_OPENING_FILE;
        const TRiffLayout l = WalkRiff(*file);
        // Unlike a load, a CORRUPT layout stops the save.
        if (l.Result != WAVTAGLIBRARY_SUCCESS) return l.Result;
        TTagChunkChange id3;
        // The ID3v2 chunk is rewritten only when a renderer is set and TagChunkChange accepts it.
        const bool withID3v2 = RenderID3v2 && TagChunkChange(*file, l, RenderID3v2, id3);
        int rc = ReplaceFileThroughTemp(
            path, [&](TFileStream& out) { return WriteWav(*file, l, chunks, out, withID3v2 ? &id3 : nullptr); });
        // A negative code means the replacement itself failed; any other code is the one WriteWav
        // returned.
        if (rc < 0) return WAVTAGLIBRARY_ERROR_WRITING_FILE;
        if (rc == WAVTAGLIBRARY_SUCCESS && PreserveFileDateTime) {
            // The times come from the stat taken before writing, so the new file keeps the old
            // access and change times.
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
        return rc;
    } catch (...) {
        return WAVTAGLIBRARY_ERROR;
    }
}

int TWAVTag::SaveToStream(TStream& Stream) {
    try {
        // The whole new file is built in memory first, then written over the stream.
        RemoveEmptyFrames();
        const std::string chunks = CreateTagChunks();
        TMemoryStream whole;
        if (Stream.Size() == 0) {
            std::string riff = "RIFF";
            AppendLE32(riff, uint32_t(4 + chunks.size()));
            whole.Bytes() = riff + "WAVE" + chunks;
        } else {
            // Fixing runs before the walk, so the walk sees the repaired sizes.
            if (AutomaticallyFix) FixedOnSave = FixWAVE(Stream);
            const TRiffLayout l = WalkRiff(Stream);
            if (l.Result != WAVTAGLIBRARY_SUCCESS) return l.Result;
            if (int rc = WriteWav(Stream, l, chunks, whole); rc != WAVTAGLIBRARY_SUCCESS) return rc;
        }
        // After writing from offset 0, the stream is cut to the new length so no old bytes remain
        // past it.
        if (!Stream.SetPosition(0) || !whole.SaveToStream(Stream) || !Stream.SetSize(whole.GetSizeConst()))
            return WAVTAGLIBRARY_ERROR_WRITING_FILE;
        Stream.SetPosition(0);
        return WAVTAGLIBRARY_SUCCESS;
    } catch (...) {
        return WAVTAGLIBRARY_ERROR;
    }
}

namespace {

// The sum of the chunks when the stored sizes do not give it; nothing but
// size fields is ever written.
TFixWAVEResult FixSizes(TStream& s) {
    const int64_t end = s.Size();
    const TRiffLayout l = WalkRiff(s);
    if (l.Result == WAVTAGLIBRARY_ERROR_NOT_SUPPORTED_FORMAT) return fwrUnsupported;
    char id[4];
    if (!s.SetPosition(l.Start) || !s.ReadBuffer(id, 4)) return fwrUnsupported;
    // "RF64" without its ds64 sizes has nowhere to keep them.
    if (std::memcmp(id, "RF64", 4) == 0 && !l.RF64) return fwrUnsupported;
    // When the stored size fits the stream and equals the sum of the walked chunks, nothing is
    // written and the result is fwrFalse.
    if (l.Result == WAVTAGLIBRARY_SUCCESS && l.RiffSize <= uint64_t(end - l.Start - 8)) {
        uint64_t sum = 4;
        for (const TRiffChunk& c : l.Chunks) sum += uint64_t(std::min(c.End, end) - c.Header);
        if (sum == l.RiffSize) return fwrFalse;
    }

    // Every chunk to the end of the stream; only "data" may be cut.
    uint64_t total = 4;
    uint16_t blockAlign = 0;
    int64_t dataHeader = -1, newDataSize = -1;
    // This second walk goes to the stream end, not to the declared size, and checks each pad byte
    // itself.
    for (int64_t pos = l.Start + 12; pos + 8 <= end;) {
        uint8_t c[8];
        if (!s.SetPosition(pos) || !s.ReadBuffer(c, 8)) return fwrUnsupported;
        const bool data = std::memcmp(c, "data", 4) == 0 && dataHeader < 0;
        int64_t size = ReadLE32(c + 4);
        if (l.RF64 && data) size = int64_t(std::min<uint64_t>(l.DataSize, INT64_MAX));
        // BlockAlign lies 12 bytes into fmt's data, at pos+20. A chunk of 14 or more bytes holds
        // it.
        if (std::memcmp(c, "fmt ", 4) == 0 && size >= 14) {
            uint8_t align[2];
            if (s.SetPosition(pos + 20) && s.ReadBuffer(align, 2)) blockAlign = ReadLE16(align);
        }
        if (data) dataHeader = pos;
        if (size > end - (pos + 8)) {
            if (!data) return fwrUnsupported;
            newDataSize = end - (pos + 8);
            // A data chunk at 44 claiming 1000000 bytes in a 500045-byte stream keeps 500045−52 =
            // 499993 bytes, cut to whole 4-byte blocks: 499992.
            if (blockAlign) newDataSize -= newDataSize % blockAlign;
            // Whatever follows the cut lies outside the form.
            total += uint64_t(8 + newDataSize);
            break;
        }
        int64_t next = pos + 8 + size;
        // An odd chunk's pad byte must be zero; any other byte makes the file unsupported.
        if ((size & 1) && next < end) {
            uint8_t pad = 0;
            if (!s.SetPosition(next) || !s.ReadBuffer(&pad, 1) || pad != 0) return fwrUnsupported;
            ++next;
        }
        total += uint64_t(next - pos);
        pos = next;
    }
    if (!l.RF64 && total > 0xFFFFFFFFu) return fwrUnsupported;

    bool wrote = false;
    auto write = [&](int64_t at, uint64_t value, int width) {
        char b[8];
        WriteLE64(b, value);
        if (!s.SetPosition(at) || !s.WriteBuffer(b, width)) return false;
        wrote = true;
        return true;
    };
    // The form size is written only when it changed: into ds64 for RF64, otherwise into the 32-bit
    // field.
    if (total != l.RiffSize && !write(l.Start + (l.RF64 ? 20 : 4), total, l.RF64 ? 8 : 4)) return fwrUnsupported;
    if (newDataSize >= 0) {
        if (!l.RF64) {
            if (!write(dataHeader + 4, uint64_t(newDataSize), 4)) return fwrUnsupported;
        } else {
            // The sample count is whole blocks when BlockAlign is known. Otherwise the old count
            // is scaled by new/old data size, using 128 bits to avoid overflow.
            const uint64_t count = blockAlign ? uint64_t(newDataSize) / blockAlign
                                   : l.DataSize
                                       ? uint64_t((unsigned __int128)l.SampleCount * uint64_t(newDataSize) / l.DataSize)
                                       : 0;
            if (!write(l.Start + 28, uint64_t(newDataSize), 8) || !write(l.Start + 36, count, 8)) return fwrUnsupported;
        }
    }
    // fwrTrue only when at least one size field was written.
    return wrote ? fwrTrue : fwrFalse;
}

}  // namespace

TFixWAVEResult FixWAVE(TStream& Stream) {
    // The caller's stream position is restored whatever the result.
    const int64_t position = Stream.Position();
    const TFixWAVEResult result = FixSizes(Stream);
    Stream.SetPosition(position);
    return result;
}

int RemoveWAVTagFromFile(const std::string& FileName, bool PreserveFileDateTime) {
    // A missing file is reported as an open error instead of being created.
    if (!common::fileExists(FileName)) return WAVTAGLIBRARY_ERROR_OPENING_FILE;
    TWAVTag empty;
    empty.PreserveFileDateTime = PreserveFileDateTime;
    // Saving an empty tag drops the INFO list, bext and cart, since those are always rebuilt from
    // the tag.
    return empty.SaveToFile(FileName);
}

}  // namespace tags
