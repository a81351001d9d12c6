#include "player/exactlength.h"

#include "tags/facade/tagslibrary.h"

namespace player {

audio::Engine::LengthProvider HeaderLengthProvider() {
    return [](const std::string& path, const std::string& demuxer) -> int64_t {
        if (demuxer != "mpc" && demuxer != "mpc8") return -1;
        tags::TTags tags;
        // A stream load runs the reader whatever the file is called.
        tags.ParseMusePackAudioAttributes = true;
        auto file = tags::TFileStream::Open(path, tags::TFileMode::fmOpenRead);
        if (!file) return -1;
        // The result speaks of tags; a file without any still has its header.
        tags.LoadFromStream(*file, true);
        const auto& reader = tags.SourceAudioAttributes.MusePackAttributes;
        const int64_t samples = reader ? reader->AudioAttributes().SampleCount : 0;
        return samples > 0 ? samples : -1;
    };
}

}  // namespace player
