/*
 * Implements the byte streams that the tag readers and writers run on. TStream builds size
 * queries, bounded reads and block copying out of the Read, Write and Seek that each subclass
 * supplies. TFileStream opens a file under a non-blocking advisory lock. In read-only mode it
 * keeps its own position and size and serves small reads from a 16-block cache filled by vectored
 * reads, with one spare cache buffer per thread passed from a closed stream to the next. In every
 * other mode it calls read, write and lseek directly. TMemoryStream keeps its bytes in a
 * std::string with its own position, which may lie past the end.
 */
#include "tags/core/stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tags {

namespace {
// CopyFrom's buffer is the smaller of this and count, so copying 300 bytes allocates 300, not 1
// MiB.
constexpr int64_t kCopyBlock = 1 << 20;

// The cache of the last stream closed on this thread, kept for the next:
// a scan opens thousands of files one after the other.
thread_local std::unique_ptr<char[]> tSpareCache;
}  // namespace

// Uses only Seek, so it works for any stream, at the cost of three seeks: it saves the position,
// seeks to the end for the size, then seeks back; TFileStream overrides it.
int64_t TStream::GetSize() {
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

// A negative count clears out and fails; a count of 0 clears it and succeeds. Example: count 100
// with 40 bytes left resizes out to 40, reads 40 and returns false because 40 is not 100, leaving
// those 40 bytes in out.
bool TStream::ReadBytes(std::string& out, int64_t count) {
    if (count <= 0) {
        out.clear();
        return count == 0;
    }
    // Never allocate more than the stream can still deliver: sizes in tag
    // headers lie.
    int64_t left = GetSize() - Position();
    // Left goes negative when the position is past the end or GetSize reports -1; either way
    // nothing is allocated or read.
    if (left < 0) left = 0;
    out.resize(static_cast<size_t>(std::min(count, left)));
    int64_t got = out.empty() ? 0 : Read(out.data(), static_cast<int64_t>(out.size()));
    // A negative Read result is taken as 0, so out never keeps bytes that were not filled.
    out.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    return got == count;
}

// The loop stops at the source's end, on a read error, or on a short write. Done counts only the
// bytes actually written, so a partial copy reports how far it got. With a count of 0 and a source
// that cannot be rewound, nothing is copied.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        if (!source.SetPosition(0)) return 0;
        count = source.GetSize();
    }
    std::vector<char> block(static_cast<size_t>(std::min(count, kCopyBlock)));
    int64_t done = 0;
    while (done < count) {
        int64_t want = std::min<int64_t>(count - done, static_cast<int64_t>(block.size()));
        int64_t got = source.Read(block.data(), want);
        if (got <= 0) break;
        int64_t put = Write(block.data(), got);
        done += std::max<int64_t>(put, 0);
        if (put != got) break;
    }
    return done;
}

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& path, TFileMode mode) {
    // O_CLOEXEC keeps the descriptor out of any program this process executes.
    int flags = O_CLOEXEC;
    switch (mode) {
    // Not blocking: a FIFO would wait for a writer before it is refused below.
    case TFileMode::fmOpenRead: flags |= O_RDONLY | O_NONBLOCK; break;
    case TFileMode::fmOpenReadWrite:
    case TFileMode::fmOpenReadWriteShared: flags |= O_RDWR; break;
    case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT; break;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Directories are refused in every mode. Read mode also refuses anything that is not a regular
    // file, so FIFOs and devices fail with EINVAL. If fstat itself fails, st stays zeroed and the
    // error is EINVAL.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (mode == TFileMode::fmOpenRead && !S_ISREG(st.st_mode))) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    // LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK instead of waiting. Readers
    // and shared writers take LOCK_SH, so they coexist with each other but not with an exclusive
    // opener.
    int lock = mode == TFileMode::fmOpenRead || mode == TFileMode::fmOpenReadWriteShared ? LOCK_SH : LOCK_EX;
    if (::flock(fd, lock | LOCK_NB) != 0) {
        // Errno is saved before close, which may change it, so the caller sees why the lock
        // failed.
        int err = errno;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    // Truncate only once the lock is ours, so a file in use is never emptied.
    if (mode == TFileMode::fmCreate && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    std::unique_ptr<TFileStream> file(new TFileStream(fd, path));
    // Only read mode uses the cached path, and its size is taken once from fstat; later growth of
    // the file is not seen through this stream.
    if (mode == TFileMode::fmOpenRead) {
        file->readOnly_ = true;
        file->size_ = static_cast<int64_t>(st.st_size);
    }
    return file;
}

// An adopted descriptor never sets readOnly_, so it always uses direct read and lseek.
std::unique_ptr<TFileStream> TFileStream::Adopt(int fd, std::string path) {
    if (fd < 0) return nullptr;
    return std::unique_ptr<TFileStream>(new TFileStream(fd, std::move(path)));
}

TFileStream::~TFileStream() {
    ::close(fd_);
    // The cache buffer is parked for the next stream on this thread only if the spare slot is
    // empty; otherwise it is freed with the stream.
    if (cache_ && !tSpareCache) tSpareCache = std::move(cache_);
}

namespace {
// Reads this large go straight into the caller's buffer: a whole tag or
// picture is read once and not cached.
constexpr int64_t kDirectRead = 16 * 1024;
// A fetch reads two blocks, and twice as many as the last one while a
// parser reads on through the file.
constexpr int64_t kFirstRun = 2;
constexpr int64_t kLongestRun = 8;

// Retries on EINTR and stops at end of file or on an error; returns the bytes read and moves no
// file position.
int64_t ReadAt(int fd, char* p, int64_t count, int64_t at) {
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, p + done, static_cast<size_t>(count - done), static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}
}  // namespace

TFileStream::TBlock* TFileStream::CachedBlock(int64_t index) {
    for (TBlock& b : blocks_)
        if (b.index == index) return &b;
    return nullptr;
}

// The run doubles while the block before index is cached. Reading block 0 fetches blocks 0–1 (run_
// = 2); moving on to block 2 finds block 1 cached and fetches 4 blocks, then 8, never more than
// kLongestRun.
TFileStream::TBlock* TFileStream::FetchBlocks(int64_t index) {
    // The cache buffer is allocated on the first fetch, not at open, and comes from the thread's
    // spare when one is there.
    if (!cache_)
        cache_ =
            tSpareCache ? std::move(tSpareCache) : std::make_unique_for_overwrite<char[]>(kBlockCount * kBlockSize);
    // The run is clipped to the file's last block: with size_ = 10000, lastBlock is 2, so a fetch
    // at index 2 reads one block.
    const int64_t lastBlock = (size_ - 1) / kBlockSize;
    int64_t run = index > 0 && CachedBlock(index - 1) ? std::min(2 * run_, kLongestRun) : kFirstRun;
    run = std::min(run, lastBlock - index + 1);
    TBlock* fetched[kLongestRun];
    iovec parts[kLongestRun];
    int n = 0;
    // The run stops at the first following block that is already cached, so no block is held
    // twice.
    for (; n < run && (n == 0 || !CachedBlock(index + n)); ++n) {
        // The victim is the block with the smallest use stamp; unused blocks have stamp 0 and are
        // taken first.
        TBlock* victim = &blocks_[0];
        for (TBlock& b : blocks_)
            if (b.used < victim->used) victim = &b;
        victim->index = index + n;
        victim->length = 0;
        victim->used = ++clock_;
        fetched[n] = victim;
        parts[n] = {BlockBytes(*victim), static_cast<size_t>(kBlockSize)};
    }
    run_ = n;
    int64_t at = index * kBlockSize, got = 0;
    for (int i = 0; i < n;) {
        // One vectored read fills every victim block in order, starting at the first block's file
        // offset.
        ssize_t r = ::preadv(fd_, parts + i, n - i, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += r;
        // A short read (a signal, the end of the file) resumes after the
        // blocks it filled.
        while (i < n && got >= (i + 1) * kBlockSize) ++i;
        if (i < n) {
            const int64_t into = got - i * kBlockSize;
            parts[i] = {BlockBytes(*fetched[i]) + into, static_cast<size_t>(kBlockSize - into)};
            // Once the read reaches size_, nothing more can come, so the loop ends without the
            // extra call that would return 0.
            if (at + got >= size_) break;
        }
    }
    for (int i = 0; i < n; ++i) {
        // Each block gets the bytes that landed in it. With got = 5000, the first block holds
        // 4096, the second 904, and any further block holds 0.
        fetched[i]->length = std::clamp<int64_t>(got - i * kBlockSize, 0, kBlockSize);
        // An empty block gets index -1 so CachedBlock never matches it.
        if (fetched[i]->length == 0) fetched[i]->index = -1;
    }
    // Null means nothing was read, which ReadCached treats as the end.
    return fetched[0]->length > 0 ? fetched[0] : nullptr;
}

int64_t TFileStream::ReadCached(char* p, int64_t count) {
    // Large reads go straight to pread at pos_ and leave the cache as it is; a read-only stream
    // writes nothing that the cache would have to reflect.
    if (count >= kDirectRead) {
        const int64_t n = ReadAt(fd_, p, count, pos_);
        pos_ += n;
        return n;
    }
    int64_t done = 0;
    while (done < count) {
        const int64_t index = pos_ / kBlockSize, offset = pos_ % kBlockSize;
        TBlock* b = CachedBlock(index);
        if (!b) b = FetchBlocks(index);
        // A block shorter than the offset means the data ends before pos_.
        if (!b || b->length <= offset) break;
        // Refreshing the stamp keeps blocks in use from being chosen as victims.
        b->used = ++clock_;
        const int64_t n = std::min(count - done, b->length - offset);
        std::memcpy(p + done, BlockBytes(*b) + offset, static_cast<size_t>(n));
        done += n;
        pos_ += n;
    }
    return done;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    auto* p = static_cast<char*>(buffer);
    if (readOnly_) {
        if (count <= 0 || pos_ >= size_) return 0;
        // Count is clipped to size_, so the cache is never asked for bytes past the size taken at
        // open.
        return ReadCached(p, std::min(count, size_ - pos_));
    }
    int64_t done = 0;
    while (done < count) {
        // In other modes the loop repeats read() until count bytes have arrived, end of file, or
        // an error, retrying on EINTR.
        ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Good() stays false for the rest of the stream's life once any write fails or writes
            // nothing.
            good_ = false;
            break;
        }
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (readOnly_) {
        const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
        // Only a negative target is refused; a position past size_ is kept, and reads there return
        // 0.
        if (base + offset < 0) return -1;
        pos_ = base + offset;
        return pos_;
    }
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t TFileStream::GetSize() {
    // Read-only streams report the size taken at open.
    if (readOnly_) return size_;
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool TFileStream::SetSize(int64_t newSize) {
    if (newSize < 0 || ::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) {
        good_ = false;
        return false;
    }
    // The position is pulled back to the new end after a truncation.
    if (Position() > newSize) Seek(newSize, TSeekOrigin::soBeginning);
    return true;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    int64_t size = GetSize();
    // A position past the end, left by Seek, reads nothing.
    if (count <= 0 || pos_ >= size) return 0;
    int64_t n = std::min(count, size - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    if (pos_ == GetSize()) {
        // Appending, as most writers do: no bytes zeroed only to be overwritten.
        data_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        pos_ += count;
        return count;
    }
    // A write past the end grows the string; resize zero-fills the gap and memcpy then overwrites
    // the written range. Example: size 10, pos_ 20, count 5 gives size 25 with bytes 10–19 zero.
    if (pos_ + count > GetSize()) data_.resize(static_cast<size_t>(pos_ + count));
    std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
    pos_ += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : GetSize();
    int64_t target = base + offset;
    if (target < 0) return -1;
    // As with files, the position may lie beyond the end; a write there fills
    // the gap with zeros.
    pos_ = target;
    return pos_;
}

bool TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0) return false;
    data_.resize(static_cast<size_t>(newSize));
    if (pos_ > newSize) pos_ = newSize;
    return true;
}

bool TMemoryStream::LoadFromStream(TStream& source) {
    // The whole source is read from its beginning in a single Read.
    if (!source.SetPosition(0)) return false;
    int64_t size = source.GetSize();
    if (size < 0) return false;
    data_.resize(static_cast<size_t>(size));
    pos_ = 0;
    int64_t got = size ? source.Read(data_.data(), size) : 0;
    // On a short read the content keeps what arrived and the call returns false.
    data_.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    return got == size;
}

bool TMemoryStream::LoadFromFile(const std::string& path) {
    auto f = TFileStream::Open(path, TFileMode::fmOpenRead);
    return f && LoadFromStream(*f);
}

// Empty content succeeds, since WriteBuffer accepts a count of 0.
bool TMemoryStream::SaveToStream(TStream& target) const { return target.WriteBuffer(data_.data(), GetSizeConst()); }

bool TMemoryStream::SaveToFile(const std::string& path) const {
    // The create mode truncates the file only after the exclusive lock is held. Good() also
    // reports failed writes that WriteBuffer's count check alone would miss.
    auto f = TFileStream::Open(path, TFileMode::fmCreate);
    return f && SaveToStream(*f) && f->Good();
}

}  // namespace tags
