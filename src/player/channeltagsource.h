// The tags of a playing channel, as the tag facade reads them.
#pragma once

#include "audio/engine.h"
#include "tags/facade/tagsource.h"

namespace player {

class ChannelTagSource final : public tags::TTagSource {
public:
    ChannelTagSource(audio::Engine& engine, audio::Handle channel) : engine_(engine), channel_(channel) {}
    std::optional<std::string> Tags(uint32_t kind) override;

private:
    audio::Engine& engine_;
    audio::Handle channel_;
};

}  // namespace player
