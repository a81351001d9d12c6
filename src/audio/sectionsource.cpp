/*
 * Presents frames [start, end) of an inner source as a stream of its own, numbered from zero. read
 * trims what the inner source returns to that stretch and keeps the next inner frame in next_,
 * which seek moves. length and filePosition are worked out from the inner source's length.
 */
#include "audio/sectionsource.h"

#include <algorithm>
#include <cstring>

#include "audio/constants.h"

namespace audio::detail {

SectionSource::SectionSource(std::unique_ptr<Source> inner, int64_t start, int64_t end)
    : inner_(std::move(inner)), start_(std::max<int64_t>(0, start)), end_(end), next_(start_) {
    info_ = inner_->info();
    // An end before the start makes the stretch empty, so read returns 0 at once.
    if (end_ >= 0 && end_ < start_) end_ = start_;
}

int64_t SectionSource::length() const {
    int64_t whole = inner_->length();
    int64_t end = end_;
    // Example: start 1000 with no end and an inner length of 5000 gives 4000; with no end and an
    // unknown inner length the result is -1.
    if (whole >= 0) end = end < 0 ? whole : std::min(end, whole);
    return end < 0 ? -1 : std::max<int64_t>(0, end - start_);
}

size_t SectionSource::read(float* out, size_t frames) {
    const size_t chans = info_.chans;
    for (;;) {
        size_t want = frames;
        if (end_ >= 0) {
            if (next_ >= end_) {
                readStart_ = end_ - start_;
                return 0;
            }
            // Never asks past the end: a request for 4096 frames with 100 left reads only 100.
            want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(frames), end_ - next_));
        }
        size_t n = inner_->read(out, want);
        int64_t first = inner_->readStart();
        if (n == 0) {
            readStart_ = std::max<int64_t>(0, next_ - start_);
            return 0;
        }
        // A decoder that hands back frames before the start (it cannot seek
        // exactly) has them dropped here.
        if (first < start_) {
            int64_t skip = std::min<int64_t>(start_ - first, static_cast<int64_t>(n));
            n -= static_cast<size_t>(skip);
            first += skip;
            if (n > 0) std::memmove(out, out + static_cast<size_t>(skip) * chans, n * chans * sizeof(float));
        }
        next_ = first + static_cast<int64_t>(n);
        if (end_ >= 0 && next_ > end_) {
            n -= static_cast<size_t>(std::min<int64_t>(next_ - end_, static_cast<int64_t>(n)));
            next_ = end_;
        }
        // Every frame of this chunk lay before the start, so read on, since returning 0 would mean
        // the end.
        if (n == 0 && first < start_) continue;
        // Reported relative to the stretch's frame 0.
        readStart_ = first - start_;
        return n;
    }
}

bool SectionSource::seek(int64_t frame) {
    if (frame < 0) return false;
    int64_t at = start_ + frame;
    // Seeking exactly to the end is allowed; the next read then returns 0.
    if (end_ >= 0 && at > end_) return false;
    if (!inner_->seek(at)) return false;
    next_ = at;
    return true;
}

int64_t SectionSource::filePosition(uint32_t mode) const {
    int64_t value = inner_->filePosition(mode);
    if ((mode != FILEPOS_END && mode != FILEPOS_SIZE) || value < 0) return value;
    int64_t whole = inner_->length(), part = length();
    if (whole <= 0 || part < 0) return value;
    // Example: a 10,000,000-byte file of 400,000 frames with a 100,000-frame stretch reports
    // 2,500,000.
    return static_cast<int64_t>(static_cast<double>(value) * static_cast<double>(part) / static_cast<double>(whole));
}

}  // namespace audio::detail
