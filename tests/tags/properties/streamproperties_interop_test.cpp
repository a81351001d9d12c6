// Stream properties of files from real encoders: what ffmpeg's decoder
// gives out (after the LAME header's trimming), mutagen's exact lengths, and
// mpcdec's sample count.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/process.h"
#include "support/tempdir.h"
#include "tags/facade/tagslibrary.h"
#include "tags/id3v2/id3v2library.h"

using namespace tags;
using namespace testenv;

namespace {

// Samples per channel that ffmpeg decodes from the file.
int64_t DecodedSamples(const std::string& path) {
    // Mixed to one channel of 16-bit samples, so half the byte count from wc is samples per
    // channel: 5 s at 44100 Hz gives 441000 bytes, or 220500.
    Output o = run("ffmpeg -nostdin -v error -i " + shellQuote(path) + " -ac 1 -f s16le - | wc -c");
    EXPECT_EQ(o.status, 0) << o.err;
    // atoll reads the leading digits of wc's output and gives 0 if there are none.
    return std::atoll(o.out.c_str()) / 2;
}

// -1 tells the caller that mutagen is missing; otherwise the result is mutagen's length in
// seconds.
double MutagenLength(const std::string& path) {
    if (mutagenPython().empty()) return -1;
    Output o = run(mutagenPython() + " -c 'import sys, mutagen; print(mutagen.File(sys.argv[1]).info.length)' " +
                   shellQuote(path));
    EXPECT_EQ(o.status, 0) << o.err;
    return std::atof(o.out.c_str());
}

// 5 s of stereo at 44100 Hz. dir is declared before wav, so it is built before dir.at initializes
// wav.
struct Source {
    TempDir dir;
    std::string wav = dir.at("source.wav");
    Source() {
        // A tone, then noise: a VBR encoder changes its bit rate between them.
        EXPECT_TRUE(
            ffmpeg("-f lavfi -i sine=frequency=440:duration=2.5:sample_rate=44100 -f lavfi -i "
                   "anoisesrc=d=2.5:c=pink:a=0.4:r=44100:seed=7 -filter_complex "
                   "\"[0][1]concat=n=2:v=0:a=1,aformat=channel_layouts=stereo\" " +
                   shellQuote(wav)));
    }
};

void Load(TTags& tags, const std::string& path) {
    // Without these flags the facade is not asked to read WavPack and Musepack stream properties.
    tags.ParseWavPackAudioAttributes = tags.ParseMusePackAudioAttributes = true;
    EXPECT_EQ(tags.LoadFromFile(path), 0);
}

}  // namespace

TEST(MPEGProperties, MatchTheDecoderForRealEncoders) {
    Source src;
    struct Case {
        const char* name;
        std::string command;
        bool exact;  // a frame count (from a header or counted); else the CBR estimate
    } cases[] = {
        {"cbr.mp3", "lame --quiet -b 128", true},
        {"abr.mp3", "lame --quiet --abr 160", true},
        {"vbr.mp3", "lame --quiet -V 2", true},
        {"vbr_noxing.mp3", "lame --quiet -t -V 2", true},
        {"cbr_noxing.mp3", "lame --quiet -t -b 128", false},
        {"layer2.mp2", "twolame --quiet -b 192", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = src.dir.at(c.name);
        // An encoder that is missing or fails stops the whole test here.
        ASSERT_EQ(run(c.command + " " + shellQuote(src.wav) + " " + shellQuote(out)).status, 0);
        TID3v2Tag tag;
        tag.LoadFromFile(out);
        ASSERT_EQ(tag.SourceFileType(), sftMPEG);
        EXPECT_EQ(tag.MPEGInfo.SampleRate, 44100u);
        const int64_t decoded = DecodedSamples(out);
        if (c.exact) {
            // Equality with ffmpeg's count means encoder delay and padding were taken off just as
            // the decoder does.
            EXPECT_EQ(tag.SampleCount(), decoded);
            EXPECT_DOUBLE_EQ(tag.PlayTime(), double(decoded) / 44100);
        } else {
            // 0.03 s is a little more than one 1152-sample frame at 44100 Hz, which lasts about
            // 0.026 s.
            EXPECT_NEAR(tag.PlayTime(), double(decoded) / 44100, 0.03);  // within a frame
        }
        // mutagen is exact where the LAME header gives the count.
        if (tag.MPEGInfo.HasXing || tag.MPEGInfo.HasInfo) {
            const double m = MutagenLength(out);
            if (m >= 0) {
                // Both compute the length from the same header counts, so only floating-point
                // differences are allowed.
                EXPECT_NEAR(tag.PlayTime(), m, 1e-6);
            }
        }
    }
    // MPEG-2 and MPEG-2.5 Layer III from ffmpeg, mono and stereo.
    for (const auto& [name, args] : {std::pair{"lsf.mp3", "-ar 22050 -c:a libmp3lame -q:a 4"},
                                     std::pair{"mpeg25.mp3", "-ar 8000 -ac 1 -c:a libmp3lame -b:a 16k"}}) {
        SCOPED_TRACE(name);
        const std::string out = src.dir.at(name);
        ASSERT_TRUE(ffmpeg("-i " + shellQuote(src.wav) + " " + args + " " + shellQuote(out)));
        TTags tags;
        Load(tags, out);
        EXPECT_EQ(tags.SourceAudioAttributes.SampleCount(), DecodedSamples(out));
    }
}

// The source is 220500 frames at 44100 Hz, so a correct sample count gives exactly 5.0 s.
TEST(HeaderProperties, WavPackAndMusepackMatchTheirDecoders) {
    Source src;
    const std::string wv = src.dir.at("a.wv"), mpc = src.dir.at("a.mpc");
    ASSERT_EQ(run("wavpack -q -y -h " + shellQuote(src.wav) + " -o " + shellQuote(wv)).status, 0);
    TTags w;
    Load(w, wv);
    EXPECT_EQ(w.SourceAudioAttributes.SampleCount(), DecodedSamples(wv));
    EXPECT_EQ(w.SourceAudioAttributes.Channels(), 2);
    EXPECT_EQ(w.SourceAudioAttributes.BitsPerSample(), 16);
    EXPECT_DOUBLE_EQ(w.SourceAudioAttributes.PlayTime(), 5.0);

    ASSERT_EQ(run("mpcenc --silent " + shellQuote(src.wav) + " " + shellQuote(mpc)).status, 0);
    Output dec = run("mpcdec " + shellQuote(mpc) + " " + shellQuote(src.dir.at("dec.wav")) + " 2>&1");
    // Finds " samples decoded", steps back to the start of that line, and atoll reads the number
    // that begins it.
    const int64_t mpcdec =
        std::atoll(dec.out.substr(dec.out.rfind('\n', dec.out.find(" samples decoded")) + 1).c_str());
    TTags m;
    Load(m, mpc);
    EXPECT_EQ(m.SourceAudioAttributes.SampleCount(), mpcdec) << dec.out;
    // The expected length comes from mpcdec's count, not from the 5 s source, so any trimming by
    // the decoder is matched.
    EXPECT_DOUBLE_EQ(m.SourceAudioAttributes.PlayTime(), double(mpcdec) / 44100);
    EXPECT_EQ(m.SourceAudioAttributes.Channels(), 2);
}
