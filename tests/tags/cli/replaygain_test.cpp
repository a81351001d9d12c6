// orvelin-tags replaygain on files made by ffmpeg and opusenc: its loudness
// against ffmpeg's EBU R128 meter, the values read back by mutagen, an album
// measured as one programme, and the files it refuses.
#include "tags/cli/cli_test.h"
#include "tags/facade/tagslibrary.h"
#include "tags/readback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "support/files.h"
#include "support/opusgain.h"

using namespace tags::testing;
using namespace testenv;

namespace {

// A nonzero status is recorded as a failed expectation without stopping the test, and the output
// is returned either way.
Output Must(const std::string& command) {
    Output r = run(command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
    return r;
}

// `seconds` of the lavfi source through ffmpeg with the codec's arguments.
std::string Make(const TempDir& dir, const std::string& name, const std::string& source, const std::string& codec) {
    std::string path = dir.at(name);
    // With an empty codec string, as for the WAV case, ffmpeg picks the encoder from the file
    // name's extension.
    Must("ffmpeg -nostdin -v error -y -f lavfi -i " + shellQuote(source) + " " + codec + " " + shellQuote(path));
    return path;
}

struct Meter {
    double integrated = NAN;  // LUFS, to 0.001
    double peakDB = NAN;      // dBFS, to 0.1
};

// ffmpeg's own EBU R128 meter over the decoded files, one after another
// (which then must have the same channels).
Meter FFmpegMeter(const std::vector<std::string>& files) {
    // The graph for two files reads "[0:a][1:a]concat=n=2:v=0:a=1,...", so the meter sees the
    // files as one continuous programme.
    std::string inputs, graph;
    for (size_t i = 0; i < files.size(); ++i) {
        inputs += " -i " + shellQuote(files[i]);
        graph += "[" + std::to_string(i) + ":a]";
    }
    graph += "concat=n=" + std::to_string(files.size()) +
             ":v=0:a=1,ebur128=metadata=1:peak=sample,ametadata=print:key=lavfi.r128.I:file=-";
    // The ebur128 summary with "Peak:" goes to ffmpeg's log, which is merged into the captured
    // output. ametadata writes the running integrated values to stdout.
    Output r = Must("ffmpeg -nostdin -hide_banner -nostats" + inputs + " -filter_complex " + shellQuote(graph) +
                    " -f null - 2>&1");
    Meter m;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Each frame prints a running integrated value, and each one overwrites the last, so the
        // value for the whole programme remains. The 13 skips "lavfi.r128.I=".
        if (line.rfind("lavfi.r128.I=", 0) == 0) m.integrated = std::stod(line.substr(13));
        size_t peak = line.find("Peak:");
        // The 5 skips "Peak:", and stod skips the blanks after it. The last matching line wins.
        if (peak != std::string::npos) m.peakDB = std::stod(line.substr(peak + 5));
    }
    return m;
}

// Every REPLAYGAIN / R128 field mutagen finds, by lower-case name.
std::map<std::string, std::string> MutagenFields(const TempDir& dir, const std::string& file) {
    // Keys are lower-cased, and only the text after the last colon is kept.
    // "TXXX:REPLAYGAIN_TRACK_GAIN" becomes "replaygain_track_gain". Only the first value of a
    // field is printed, and byte values are decoded to text.
    std::string script =
        dir.file(".fields.py",
                 "import sys, mutagen\n"
                 "f = mutagen.File(sys.argv[1])\n"
                 "for k, v in f.tags.items():\n"
                 "    name = k.lower().split(':')[-1]\n"
                 "    if 'replaygain' in name or 'r128' in name:\n"
                 "        v = v.text[0] if hasattr(v, 'text') else v[0]\n"
                 "        print(name + '=' + (bytes(v).decode() if isinstance(v, bytes) else str(v)))\n");
    Output r = Must(mutagenPython() + " " + shellQuote(script) + " " + shellQuote(file));
    std::map<std::string, std::string> fields;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (size_t eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    return fields;
}

// stod stops at the first character that is not part of a number, so "-6.53 dB" gives -6.53.
double Gain(const std::string& text) { return std::stod(text); }  // "-6.53 dB"

// The values of one JSON line of the tool by key.
std::map<std::string, std::string> Report(const TempDir& dir, const std::string& line) {
    // Only the first line of the query's output is used. It is split at '|' into key=value parts,
    // and each part is split at its first '='.
    Output r = QueryJsonLines(dir, line, "*(k + '=' + str(v) for k, v in d.items())");
    std::map<std::string, std::string> out;
    std::istringstream parts(r.out.substr(0, r.out.find('\n')));
    for (std::string part; std::getline(parts, part, '|');)
        if (size_t eq = part.find('='); eq != std::string::npos) out[part.substr(0, eq)] = part.substr(eq + 1);
    return out;
}

}  // namespace

// The tool reports one JSON line per file, in the order given. These lines are checked against
// ffmpeg's meter and then against what mutagen reads from each file.
TEST(ReplayGainCommand, EachFormatGetsTheGainFFmpegsMeterGives) {
    ASSERT_FALSE(mutagenPython().empty());
    TempDir dir;
    const std::string stereo = "aevalsrc=0.3*sin(2*PI*440*t)|0.2*sin(2*PI*660*t):s=44100:d=6";
    const std::string noise = "anoisesrc=color=pink:amplitude=0.05:duration=6:seed=7";
    struct Case {
        std::string file;
        bool opus;
    };
    const Case cases[] = {
        {Make(dir, "a.flac", stereo, "-c:a flac"), false},
        {Make(dir, "b.mp3", noise, "-c:a libmp3lame -b:a 192k"), false},
        {Make(dir, "c.m4a", stereo, "-c:a aac -b:a 192k"), false},
        {Make(dir, "d.ogg", noise, "-c:a libvorbis"), false},
        {Make(dir, "e.wv", stereo, "-c:a wavpack"), false},
        {Make(dir, "f.opus", stereo, "-c:a libopus -b:a 128k"), true},
        // RIFF INFO has no such fields: an ID3v2 chunk takes them.
        {Make(dir, "g.wav", noise, ""), false},
    };
    // An Opus header gain of -3 dB: measured as decoded, and left in place.
    const std::string& opus = cases[5].file;
    // Q7.8 fixed point: -3 × 256 = -768. The decoded audio is 3 dB quieter, and that is what the
    // tool must measure.
    ASSERT_TRUE(setOpusOutputGain(opus, -3 * 256));
    // The audio packets are kept so that the end of the test can show that tagging touched none of
    // them.
    const std::string opusAudio = readback::OggPacketData(readFile(opus));

    std::vector<std::string> args = {"replaygain"};
    for (const Case& c : cases) args.push_back(c.file);
    Output out = RunTool(args);
    ASSERT_EQ(out.status, 0) << out.err;
    std::istringstream lines(out.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        auto report = Report(dir, line);
        EXPECT_EQ(report["file"], c.file);
        EXPECT_EQ(report["written"], "True");

        const Meter ffmpeg = FFmpegMeter({c.file});
        ASSERT_TRUE(std::isfinite(ffmpeg.integrated));
        // The reference level is -18 LUFS. A file measured at -23.4 LUFS should get a gain of +5.4
        // dB.
        const double expected = -18 - ffmpeg.integrated;
        EXPECT_NEAR(std::stod(report["track_gain"]), expected, 0.1);
        // The linear peak is turned into dB for comparison. A peak of 0.5 gives 20·log10(0.5) ≈
        // -6.02 dBFS.
        EXPECT_NEAR(20 * std::log10(std::stod(report["track_peak"])), ffmpeg.peakDB, 0.15);

        auto fields = MutagenFields(dir, c.file);
        if (c.opus) {
            ASSERT_EQ(fields.count("r128_track_gain"), 1u);
            // The Opus field is a Q7.8 integer 5 dB below the ReplayGain value. An expected gain
            // of +4 dB is stored as -256.
            EXPECT_NEAR(std::stoi(fields["r128_track_gain"]) / 256.0, expected - 5, 0.1);
            EXPECT_EQ(fields.count("replaygain_track_gain"), 0u);
        } else {
            ASSERT_EQ(fields.count("replaygain_track_gain"), 1u);
            EXPECT_NEAR(Gain(fields["replaygain_track_gain"]), expected, 0.1);
            // The text form must end in " dB", for example "-6.53 dB".
            EXPECT_EQ(fields["replaygain_track_gain"].substr(fields["replaygain_track_gain"].size() - 3), " dB");
            ASSERT_EQ(fields.count("replaygain_track_peak"), 1u);
            EXPECT_NEAR(std::stod(fields["replaygain_track_peak"]), std::stod(report["track_peak"]), 1e-6);
        }
        // Without --album, no album field may appear in either naming scheme.
        EXPECT_EQ(fields.count("replaygain_album_gain") + fields.count("r128_album_gain"), 0u);  // no --album
    }
    // The header's gain is as it was, and so is every audio page.
    tags::TTags t;
    // Reloading through the library checks that the OpusHead output gain set above survived the
    // tag write.
    ASSERT_EQ(t.LoadFromFile(opus), tags::trSuccess);
    EXPECT_EQ(t.Ogg()->Info.OpusParameters.OutputGain, -3 * 256);
    EXPECT_EQ(readback::OggPacketData(readFile(opus)), opusAudio);
}

TEST(ReplayGainCommand, AnAlbumIsMeasuredAsOneProgramme) {
    TempDir dir;
    // Some 8 LU apart: the quieter track is not gated out of the album.
    const std::string loud =
        Make(dir, "1.flac", "aevalsrc=0.125*sin(2*PI*500*t)|0.1*sin(2*PI*700*t):s=44100:d=6", "-c:a flac");
    const std::string quiet =
        Make(dir, "2.mp3", "anoisesrc=color=pink:amplitude=0.2:duration=6:seed=3", "-ac 2 -c:a libmp3lame -b:a 192k");
    Output out = RunTool({"replaygain", "--album", loud, quiet});
    ASSERT_EQ(out.status, 0) << out.err;
    // Both files are measured as one concatenated programme. Gating over the whole programme is
    // what makes the album gain differ from an average of the track gains.
    const Meter together = FFmpegMeter({loud, quiet});
    const double albumGain = -18 - together.integrated;
    std::istringstream lines(out.out);
    double peaks = 0;
    std::vector<std::map<std::string, std::string>> reports;
    for (std::string line; std::getline(lines, line);) reports.push_back(Report(dir, line));
    ASSERT_EQ(reports.size(), 2u);
    // The album peak expected is the largest of the track peaks.
    for (auto& r : reports) peaks = std::max(peaks, std::stod(r["track_peak"]));
    for (const std::string& file : {loud, quiet}) {
        SCOPED_TRACE(file);
        auto fields = MutagenFields(dir, file);
        EXPECT_NEAR(Gain(fields["replaygain_album_gain"]), albumGain, 0.1);
        EXPECT_NEAR(std::stod(fields["replaygain_album_peak"]), peaks, 1e-6);
        // Not the average of the two tracks' gains: the louder one weighs more.
        EXPECT_NEAR(Gain(fields["replaygain_track_gain"]), -18 - FFmpegMeter({file}).integrated, 0.1);
    }
    const double loudGain = Gain(MutagenFields(dir, loud)["replaygain_track_gain"]);
    const double quietGain = Gain(MutagenFields(dir, quiet)["replaygain_track_gain"]);
    // These bounds keep the premise of the test: the tracks are 6 to 10 LU apart, close enough
    // that the quieter one is not gated out.
    ASSERT_GT(quietGain - loudGain, 6);
    ASSERT_LT(quietGain - loudGain, 10);
    // Loudness integrates energy, so the louder track pulls the album gain at least 1 dB below the
    // plain mean of the two track gains.
    EXPECT_LT(albumGain, (loudGain + quietGain) / 2 - 1);
}

TEST(ReplayGainCommand, WhatCannotBeMeasuredIsReportedAndAnAlbumIsNotHalfWritten) {
    TempDir dir;
    const std::string good = Make(dir, "good.flac", "sine=frequency=500:duration=3", "-c:a flac");
    const std::string silent = Make(dir, "silent.flac", "anullsrc=d=3", "-c:a flac");
    const std::string junk = dir.file("junk.mp3", std::string(5000, 'x'));
    const std::string before = readFile(good);

    // In album mode, one file that cannot be measured fails the whole run with status 1 and is
    // named in stderr. The good file is left byte for byte as it was.
    Output album = RunTool({"replaygain", "--album", good, junk});
    EXPECT_EQ(album.status, 1);
    EXPECT_NE(album.err.find(junk), std::string::npos) << album.err;
    EXPECT_EQ(readFile(good), before);  // nothing written
    EXPECT_EQ(readFile(junk), std::string(5000, 'x'));

    // In track mode, each file stands alone. The good file is still written, the silent one is
    // reported as ": silent" and left without fields, and the status is 1.
    Output tracks = RunTool({"replaygain", good, junk, silent});
    EXPECT_EQ(tracks.status, 1);
    EXPECT_NE(tracks.err.find(silent + ": silent"), std::string::npos) << tracks.err;
    EXPECT_EQ(MutagenFields(dir, good).count("replaygain_track_gain"), 1u);
    EXPECT_TRUE(MutagenFields(dir, silent).empty());
    EXPECT_EQ(readFile(junk), std::string(5000, 'x'));

    // Status 2 is returned both when no file is given and for the "--track" option, which the
    // command refuses.
    EXPECT_EQ(RunTool({"replaygain"}).status, 2);
    EXPECT_EQ(RunTool({"replaygain", "--track", good}).status, 2);
}
