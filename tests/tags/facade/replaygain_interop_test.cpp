// ReplayGain values written by independent tools (metaflac, vorbiscomment,
// ffmpeg, mutagen, opusenc) in every way a tag format stores them, read back
// through the facade.
#include "tags/facade/replaygain.h"

#include "tags/facade/tagslibrary.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/opusgain.h"
#include "support/process.h"
#include "support/tempdir.h"

using namespace testenv;

namespace {

// Runs a shell command and fails the test with the command and its stderr when the exit status is
// nonzero; a failed ASSERT here returns only from this helper, so the calling lambda still goes on
// to return its path.
void Must(const std::string& command) {
    Output r = run(command);
    ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
}

// Writes the given Python body after a prelude that imports mutagen and binds f to the first
// argument, then runs it on the file; the empty check fails first when no interpreter with mutagen
// was found.
void Mutagen(const TempDir& dir, const std::string& script, const std::string& file) {
    ASSERT_FALSE(mutagenPython().empty());
    std::string path = dir.file(".mutagen.py", "import sys, mutagen\nf = sys.argv[1]\n" + script + "\n");
    Must(mutagenPython() + " " + shellQuote(path) + " " + shellQuote(file));
}

// Encodes one second of a 440 Hz sine from ffmpeg's lavfi source into the named file, overwriting
// it (-y) and never reading stdin; with empty codec arguments ffmpeg picks the format from the
// file's extension.
std::string Tone(const TempDir& dir, const std::string& name, const std::string& codecArgs) {
    std::string path = dir.at(name);
    Must("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:duration=1 " + codecArgs + " " + shellQuote(path));
    return path;
}

using Maybe = std::optional<double>;

// One tagging tool's output and the values the facade must report; an empty Maybe means that field
// must be absent, not zero.
struct Case {
    const char* what;
    std::function<std::string(const TempDir&)> make;
    Maybe trackGain, trackPeak, albumGain, albumPeak, outputGain;
};

// The value is shell-quoted because ReplayGain gains contain a space, as in "-6.53 dB".
std::string Meta(const char* name, const char* value) {
    return std::string(" -metadata ") + name + "=" + shellQuote(value);
}

// All four standard fields in upper case, with an album peak just over 1.0 that must still be
// accepted.
const std::string kFourFields = Meta("REPLAYGAIN_TRACK_GAIN", "-6.53 dB") + Meta("REPLAYGAIN_TRACK_PEAK", "0.988547") +
                                Meta("REPLAYGAIN_ALBUM_GAIN", "-7.10 dB") + Meta("REPLAYGAIN_ALBUM_PEAK", "1.002000");

}  // namespace

TEST(ReplayGainInterop, EveryFormatsWayOfStoringTheValues) {
    TempDir dir;
    const Case cases[] = {
        {"FLAC by metaflac",
         [](const TempDir& d) {
             std::string f = Tone(d, "a.flac", "-c:a flac");
             // Track names are upper case and album names lower case, and the album gain carries
             // an explicit '+', so both name case and the plus sign are exercised.
             Must(
                 "metaflac --set-tag='REPLAYGAIN_TRACK_GAIN=-6.53 dB' --set-tag=REPLAYGAIN_TRACK_PEAK=0.988547 "
                 "--set-tag='replaygain_album_gain=+1.25 dB' --set-tag=replaygain_album_peak=0.5 " +
                 shellQuote(f));
             return f;
         },
         -6.53,
         0.988547,
         1.25,
         0.5,
         {}},
        {"Ogg Vorbis by vorbiscomment",
         [](const TempDir& d) {
             std::string f = Tone(d, "a.ogg", "-c:a libvorbis");
             Must("vorbiscomment -w -t 'REPLAYGAIN_TRACK_GAIN=-3.00 dB' -t REPLAYGAIN_TRACK_PEAK=0.25 " +
                  shellQuote(f));
             return f;
         },
         -3.0,
         0.25,
         {},
         {},
         {}},
        {"MP3 TXXX by ffmpeg",
         [](const TempDir& d) { return Tone(d, "txxx.mp3", "-c:a libmp3lame -id3v2_version 3" + kFourFields); },
         -6.53,
         0.988547,
         -7.10,
         1.002,
         {}},
        {"MP3 RVA2 by mutagen",
         [](const TempDir& d) {
             std::string f = Tone(d, "rva2.mp3", "-c:a libmp3lame");
             Mutagen(d,
                     "from mutagen.id3 import ID3, RVA2\nt = ID3(f)\n"
                     "t.add(RVA2(desc='track', channel=1, gain=-4.5, peak=0.75))\n"
                     "t.add(RVA2(desc='album', channel=1, gain=2.25, peak=0.5))\nt.save()",
                     f);
             return f;
         },
         -4.5,
         0.75,
         2.25,
         0.5,
         {}},
        {"APEv2 by mutagen",
         [](const TempDir& d) {
             // With -write_id3v2 0 the MP3 carries only the APEv2 tag mutagen adds; no album peak
             // is written, so that field is expected absent.
             std::string f = Tone(d, "ape.mp3", "-c:a libmp3lame -write_id3v2 0");
             Mutagen(d,
                     "from mutagen.apev2 import APEv2\nt = APEv2()\n"
                     "t['Replaygain_Track_Gain'] = '-9.99 dB'\nt['Replaygain_Track_Peak'] = '0.1'\n"
                     "t['Replaygain_Album_Gain'] = '-8.00 dB'\nt.save(f)",
                     f);
             return f;
         },
         -9.99,
         0.1,
         -8.0,
         {},
         {}},
        {"MP4 freeform items by mutagen",
         [](const TempDir& d) {
             // Freeform items live under the '----:com.apple.iTunes:' namespace and hold their
             // text as raw bytes.
             std::string f = Tone(d, "a.m4a", "-c:a aac");
             Mutagen(d,
                     "from mutagen.mp4 import MP4, MP4FreeForm\nt = MP4(f)\n"
                     "k = '----:com.apple.iTunes:'\n"
                     "t[k + 'replaygain_track_gain'] = [MP4FreeForm(b'-2.50 dB')]\n"
                     "t[k + 'replaygain_track_peak'] = [MP4FreeForm(b'0.900000')]\n"
                     "t[k + 'replaygain_album_gain'] = [MP4FreeForm(b'-3.50 dB')]\n"
                     "t[k + 'replaygain_album_peak'] = [MP4FreeForm(b'0.950000')]\nt.save()",
                     f);
             return f;
         },
         -2.5,
         0.9,
         -3.5,
         0.95,
         {}},
        {"Opus R128 by opusenc, with an output gain in its header",
         [](const TempDir& d) {
             // Written as WAV by extension, because opusenc takes PCM input.
             std::string wav = Tone(d, "opus.wav", "");
             std::string f = d.at("r128.opus");
             // -2952/256 + 5 = -6.53 dB; 1280/256 + 5 = 10 dB. The REPLAYGAIN
             // field some taggers add does not override the R128 one.
             Must(
                 "opusenc --quiet --comment R128_TRACK_GAIN=-2952 --comment R128_ALBUM_GAIN=1280 "
                 "--comment 'REPLAYGAIN_TRACK_GAIN=-1.00 dB' --comment REPLAYGAIN_TRACK_PEAK=0.7 " +
                 shellQuote(wav) + " " + shellQuote(f));
             // The header output gain is Q7.8, so -512 / 256 reads back as -2.0 dB; the track peak
             // of 0.7 comes from the REPLAYGAIN field, since R128 has no peak.
             EXPECT_TRUE(setOpusOutputGain(f, -512));
             return f;
         },
         -2952 / 256.0 + 5,
         0.7,
         10.0,
         {},
         -2.0},
        {"Opus with REPLAYGAIN fields only, by mutagen",
         [](const TempDir& d) {
             // Encoded by ffmpeg's libopus with no R128 fields, so the gains come from REPLAYGAIN
             // text alone and the case expects no output gain.
             std::string f = Tone(d, "rg.opus", "-c:a libopus");
             Mutagen(d,
                     "from mutagen.oggopus import OggOpus\nt = OggOpus(f)\n"
                     "t['REPLAYGAIN_TRACK_GAIN'] = '-5.00 dB'\nt['REPLAYGAIN_ALBUM_GAIN'] = '-6.00 dB'\nt.save()",
                     f);
             return f;
         },
         -5.0,
         {},
         -6.0,
         {},
         {}},
    };
    // Every case writes into the same directory under its own file name, so no file replaces
    // another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.make(dir);
        tags::TTags tags;
        ASSERT_EQ(tags.LoadFromFile(file), tags::trSuccess);
        tags::TReplayGain rg = tags::ReadReplayGain(tags);
        // A presence mismatch ends only this lambda, so the value comparison is skipped but the
        // remaining fields are still checked; 1e-4 absorbs decimal text and Q7.8 rounding.
        auto expect = [](const Maybe& got, const Maybe& want, const char* field) {
            ASSERT_EQ(got.has_value(), want.has_value()) << field;
            if (want) {
                EXPECT_NEAR(*got, *want, 1e-4) << field;
            }
        };
        expect(rg.TrackGain, c.trackGain, "track gain");
        expect(rg.TrackPeak, c.trackPeak, "track peak");
        expect(rg.AlbumGain, c.albumGain, "album gain");
        expect(rg.AlbumPeak, c.albumPeak, "album peak");
        expect(rg.OpusOutputGain, c.outputGain, "output gain");
    }
}
