// Arbitrary bytes as an MPEG or DSD stream behind an ID3v2 tag and as
// WavPack, Musepack and Monkey's Audio headers: the properties are finite,
// and an MPEG or Musepack length is no longer than the bytes can hold,
// whatever the headers claim: MPEG at its lowest bit rate (8 kbit/s, a
// millisecond a byte), Musepack at a bit a frame.
#include <cmath>
#include <cstdint>
#include <string>

#include "tags/id3v2/id3v2library.h"
#include "tags/properties/streamreaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tags;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TMemoryStream in(bytes);
    TID3v2Tag tag;
    tag.LoadFromStream(in);
    const double t = tag.PlayTime();
    if (!std::isfinite(t) || t < 0) __builtin_trap();
    if (tag.SourceFileType() == sftMPEG && (t > double(size) / 1000 + 1 || tag.SampleCount() < 0)) __builtin_trap();
    if (tag.SourceFileType() == sftDSF && tag.DSFInfo->SampleCount > int64_t(size) * 8) __builtin_trap();

    TWAVPackfile w;
    in.SetPosition(0);
    w.LoadFromStream(in, 0);
    TMPEGplus p;
    p.LoadFromStream(in, 0, 0);
    TMonkey a;
    a.LoadFromStream(in, 0, 0);
    if (!std::isfinite(w.FDuration) || !std::isfinite(p.Duration()) || !std::isfinite(a.FDuration)) __builtin_trap();
    // A Musepack frame takes at least a bit (SV8, each packet of 3 bytes or
    // more adding one frame that may take none) or 20 (SV4 to SV7).
    const double frames = p.FSV8 ? double(p.FSampleCount) / 1152 : p.FFrameCount;
    if (frames > double(size) * 9 + 1) __builtin_trap();
    (void)p.BitRate();
    return 0;
}
