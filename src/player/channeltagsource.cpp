#include "player/channeltagsource.h"

#include <cstring>

#include "audio/constants.h"

namespace player {

std::optional<std::string> ChannelTagSource::Tags(uint32_t kind) {
    // The engine offers only text kinds; the binary ones would need their sizes.
    const bool series = kind == audio::TAG_HTTP || kind == audio::TAG_ICY;
    const bool single = kind == audio::TAG_META || kind == audio::TAG_MUSIC_NAME;
    if (!series && !single) return std::nullopt;
    const char* text = engine_.ChannelGetTags(channel_, kind);
    if (!text) return std::nullopt;
    // One string is a series of one: the facade reads both alike.
    if (single) return std::string(text) + std::string(2, '\0');
    const char* p = text;
    while (*p) p += std::strlen(p) + 1;
    return std::string(text, size_t(p - text) + 1);
}

}  // namespace player
