// Where the facade takes the tags of a playing channel from. The tag library
// knows nothing of audio: the player hands it an adapter over its engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tags {

// The kinds of tag data a channel may offer, as the audio engine numbers them.
enum TTagSourceKind : uint32_t {
    tskID3v1 = 0,  // the 128-byte block
    tskID3v2 = 1,  // the whole tag
    // Series of UTF-8 strings, each ended by a zero byte, the series by an empty one.
    tskOgg = 2,
    tskHTTP = 3,
    tskICY = 4,
    tskMeta = 5,
    tskAPE = 6,
    tskMP4 = 7,
    tskWMA = 8,
    tskLyrics3 = 10,
    tskMF = 13,
    tskRIFFInfo = 0x100,
    tskRIFFBext = 0x101,  // the 602-byte record, then the zero-ended coding history
    tskRIFFCart = 0x102,  // the 2048-byte record, then the zero-ended tag text
    tskRIFFDisp = 0x103,
    tskMusicName = 0x10000,
    tskDSDArtist = 0x13000,   // one zero-ended text
    tskDSDTitle = 0x13001,    // one zero-ended text
    tskDSDComment = 0x13100,  // date and time, a 32-bit length at offset 10, the text at 14
};

class TTagSource {
public:
    virtual ~TTagSource() = default;
    // All the bytes of one kind, nullopt when the channel has none. Sized, so
    // that a series missing its ending cannot be read past.
    virtual std::optional<std::string> Tags(uint32_t kind) = 0;
};

}  // namespace tags
