// MPEG audio frame headers and the stream properties derived from them.
#pragma once

#include "tags/core/stream.h"
#include "tags/id3v2/id3v2audioinfo.h"

#include <cstdint>

namespace tags {

// Fills the header fields of `out` (not Position, not the VBR fields) from
// the four header bytes as a big-endian value. Returns the frame length in
// bytes, or 0 for a header that is not a frame: no sync, a reserved
// version, layer or sample rate, a bad bit-rate index, or free format.
uint32_t DecodeMPEGHeader(uint32_t header, TMPEGHeader& out);

// 384, 1152 or 576; 0 for an unknown version or layer.
uint32_t MPEGSamplesPerFrame(const TMPEGHeader& h);

// The first frame of the stream at or after `from` (within searchLength
// bytes) that is followed by another frame of the same kind. Fills the
// header fields and Position; false when there is none.
bool FindFirstMPEGFrame(TStream& stream, int64_t from, int64_t searchLength, TMPEGHeader& out);

// What the audio of an MPEG stream adds up to.
struct TMPEGStreamInfo {
    double PlayTime = 0;
    int64_t SampleCount = 0;
    uint32_t BitRate = 0;  // kbit/s
};

// Reads the Xing/Info, LAME and VBRI headers of the first frame (already
// in `info`) and, where they hold no believable frame count and the bit
// rate varies, counts the frames up to audioEnd. `info` receives the VBR
// fields; FrameCount is the count used (0 when the length is estimated).
TMPEGStreamInfo ReadMPEGStream(TStream& stream, TMPEGHeader& info, int64_t audioEnd);

}  // namespace tags
