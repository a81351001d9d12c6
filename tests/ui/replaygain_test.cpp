#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/inifile.h"
#include "support/engine.h"
#include "support/logcapture.h"
#include "support/process.h"
#include "ui/offlineplayer.h"

namespace {

struct ReplayGain : testenv::OfflinePlayer {
    // A FLAC of a 1 kHz tone of that amplitude with these tag fields.
    std::string flac(const std::string& name, double amplitude, const std::vector<std::string>& fields) {
        std::string source = wav(name, 44100, 3, [amplitude](int64_t frame, int) {
            return amplitude * std::sin(2 * M_PI * 1000 * static_cast<double>(frame) / 44100);
        });
        std::string path = env.dir.path + "music/" + name + ".flac";
        std::string args = "-i " + testenv::shellQuote(source) + " -c:a flac";
        for (const std::string& f : fields) args += " -metadata " + testenv::shellQuote(f);
        EXPECT_TRUE(testenv::ffmpeg(args + " " + testenv::shellQuote(path)));
        return path;
    }
    // The tone's amplitude in the next half second, after a tenth that lets
    // a change settle.
    double level() {
        render(0.1);
        std::vector<float> out = render(0.5);
        return testenv::toneAmplitude(out, 0, out.size() / 2, 1000, kRate);
    }
};

// -6.02 dB halves, +6.02 dB doubles.
const char* const kHalf = "-6.0206 dB";
const char* const kDouble = "+6.0206 dB";

TEST_F(ReplayGain, QuietAndLoudAlbumsPlayAtTheSameLevel) {
    std::string loud = flac("loud", 0.5,
                            {"REPLAYGAIN_ALBUM_GAIN=" + std::string(kHalf), "REPLAYGAIN_ALBUM_PEAK=0.5",
                             "REPLAYGAIN_TRACK_GAIN=-3.00 dB", "REPLAYGAIN_TRACK_PEAK=0.8"});
    std::string quiet =
        flac("quiet", 0.125, {"REPLAYGAIN_ALBUM_GAIN=" + std::string(kDouble), "REPLAYGAIN_ALBUM_PEAK=0.2"});
    start({loud, quiet}, "RadioButton_RGAlbum=1\r\n");
    ASSERT_TRUE(f2->RadioButton_RGAlbum.Checked());
    play(0);
    EXPECT_NEAR(level(), 0.25, 0.003);
    f->NextButton.OnClick();
    ASSERT_EQ(f->CurrentFile, quiet);
    EXPECT_NEAR(level(), 0.25, 0.003);

    // Track mode on the playing file: it has no track gain, so its album's counts.
    f2->RadioButton_RGTrack.Checked.set(true);
    EXPECT_NEAR(level(), 0.25, 0.003);
    f->PrevButton.OnClick();
    ASSERT_EQ(f->CurrentFile, loud);
    EXPECT_NEAR(level(), 0.5 * std::pow(10, -3.0 / 20), 0.004);
    // With a +6 dB pre-amp, clipping prevention holds the gain to the peak:
    // 0.8 * 1.25 = 1, so 0.5 plays at 0.625 instead of 0.5 * 1.41.
    f2->ComboBox_RGPreAmp.SelectIndex(15 + 6);
    f2->ComboBox_RGPreAmp.OnChange();
    EXPECT_NEAR(level(), 0.625, 0.005);
    f2->CheckBox_RGClip.Checked.set(false);
    EXPECT_NEAR(level(), 0.5 * std::pow(10, 3.0 / 20), 0.005);
    f2->RadioButton_RGOff.Checked.set(true);
    EXPECT_NEAR(level(), 0.5, 0.005);
}

TEST_F(ReplayGain, BrokenValuesPlayAsAFileWithoutThem) {
    const std::vector<std::vector<std::string>> broken = {
        {"REPLAYGAIN_TRACK_GAIN=+95.00 dB", "REPLAYGAIN_ALBUM_GAIN=+80 dB"},
        {"REPLAYGAIN_TRACK_GAIN=abc dB", "REPLAYGAIN_ALBUM_GAIN=+6,5 dB"},
        {"REPLAYGAIN_TRACK_GAIN=+12", "REPLAYGAIN_ALBUM_GAIN=nan dB"},
    };
    std::vector<std::string> files;
    for (size_t i = 0; i < broken.size(); ++i) files.push_back(flac("broken" + std::to_string(i), 0.25, broken[i]));
    files.push_back(flac("untagged", 0.25, {}));
    // Files without gain are lowered by 6 dB here, so that a refused value
    // shows as that level rather than as full level.
    start(files, "RadioButton_RGTrack=1\r\nComboBox_RGWithout=-6\r\n");
    for (size_t i = 0; i < files.size(); ++i) {
        testenv::LogCapture log;
        play(static_cast<int>(i));
        EXPECT_NEAR(level(), 0.125, 0.002) << files[i];
        const std::string text = log.text();
        EXPECT_EQ(text.find(files[i]) != std::string::npos, i < broken.size()) << files[i] << ":\n" << text;
    }
}

TEST_F(ReplayGain, TheSettingsAreStoredUnderTheControlsNames) {
    std::string file = flac("tone", 0.25, {});
    start({file}, "RadioButton_RGAlbum=1\r\nCheckBox_RGClip=0\r\nComboBox_RGPreAmp=4\r\nComboBox_RGWithout=-40\r\n");
    EXPECT_TRUE(f2->RadioButton_RGAlbum.Checked());
    EXPECT_FALSE(f2->RadioButton_RGOff.Checked());
    EXPECT_FALSE(f2->CheckBox_RGClip.Checked());
    EXPECT_EQ(f2->ComboBox_RGPreAmp.Text(), "+4 dB");
    EXPECT_EQ(f2->ComboBox_RGWithout.Text(), "-15 dB");  // out of range: the nearest there is
    player::TReplayGainSettings s = f2->ReplayGainSettings();
    EXPECT_EQ(s.Mode, player::TReplayGainMode::Album);
    EXPECT_EQ(s.PreAmp, 4);
    EXPECT_EQ(s.PreAmpWithout, -15);

    f2->RadioButton_RGTrack.Checked.set(true);
    f2->ComboBox_RGWithout.SelectIndex(15 - 2);
    f2->SaveNastr2();
    {
        app::TMemIniFile ini(env.settingsFile());
        EXPECT_FALSE(ini.ReadBool("Option", "RadioButton_RGOff", true));
        EXPECT_TRUE(ini.ReadBool("Option", "RadioButton_RGTrack", false));
        EXPECT_FALSE(ini.ReadBool("Option", "RadioButton_RGAlbum", true));
        EXPECT_FALSE(ini.ReadBool("Option", "CheckBox_RGClip", true));
        EXPECT_EQ(ini.ReadInteger("Option", "ComboBox_RGPreAmp", 0), 4);
        EXPECT_EQ(ini.ReadInteger("Option", "ComboBox_RGWithout", 0), -2);
    }
    restart();
    EXPECT_TRUE(f2->RadioButton_RGTrack.Checked());
    play(0);
    EXPECT_NEAR(level(), 0.25 * std::pow(10, -2.0 / 20), 0.003);

    // Without a stored mode it is off, clipping prevented.
    start({file}, "");
    EXPECT_TRUE(f2->RadioButton_RGOff.Checked());
    EXPECT_TRUE(f2->CheckBox_RGClip.Checked());
    EXPECT_FALSE(f2->ComboBox_RGPreAmp.Enabled());
}

}  // namespace
