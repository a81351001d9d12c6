// Arbitrary bytes as an MPEG or DSD stream behind an ID3v2 tag and as
// WavPack, Musepack and Monkey's Audio headers: the properties are finite,
// and an MPEG length is no longer than the bytes can hold at the lowest
// bit rate (8 kbit/s, a millisecond a byte), whatever its headers claim.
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
    (void)p.BitRate();
    return 0;
}
