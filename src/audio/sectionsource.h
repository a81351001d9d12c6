#pragma once

#include <memory>

#include "audio/source.h"

namespace audio::detail {

// A stretch of another source, frames [start, end) of it, seen as a whole
// stream of its own: frame 0 is `start`, the length is end - start, and the
// stream ends exactly at `end` (end < 0: the inner stream's end). A track of
// a CUE sheet is such a stretch of its image file.
class SectionSource final : public Source {
public:
    // inner must be seekable and start must lie before its end; the caller checks.
    SectionSource(std::unique_ptr<Source> inner, int64_t start, int64_t end);

    size_t read(float* out, size_t frames) override;
    bool seek(int64_t frame) override;
    int64_t length() const override;
    double bitrate() const override { return inner_->bitrate(); }
    // The file's size and end in proportion to the stretch, so that an
    // average bit rate taken over the stretch's length is the file's.
    int64_t filePosition(uint32_t mode) const override;
    bool seekable() const override { return inner_->seekable(); }
    bool isNet() const override { return inner_->isNet(); }
    NetTags* tags() override { return inner_->tags(); }

private:
    std::unique_ptr<Source> inner_;
    int64_t start_, end_;
    int64_t next_;  // the inner frame the next read begins with
};

}  // namespace audio::detail
