#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "update/portable.h"
#include "update/releasefixture.h"

namespace {

// A portable copy of version 1.0 at <dir>/Orvelin/, with the user's settings
// and playlists beside its program.
struct OldCopy {
    testenv::TempDir dir;
    std::string exeRelative;
    std::string root() const { return dir.at("Orvelin/"); }
    std::string exeDir() const {
        size_t slash = exeRelative.rfind('/');
        return root() + (slash == std::string::npos ? "" : exeRelative.substr(0, slash + 1));
    }
    std::string exe() const { return root() + exeRelative; }
    explicit OldCopy(std::string relative) : exeRelative(std::move(relative)) {
        dir.file("Orvelin/" + exeRelative, "#!/bin/sh\necho 1.0\n");
        testenv::run("chmod +x " + testenv::shellQuote(exe()));
        testenv::writeFile(exeDir() + "portable.ini", "");
        common(exeDir() + "Config/Option.ini", "[Option]\nVolume=42\n");
        common(exeDir() + "Playlist/default.m3u", "#EXTM3U\n/music/a.mp3\n");
        common(exeDir() + "Language/English.ini", "old English");
        common(exeDir() + "Language/Mine.ini", "the user's own");
        common(root() + "Music/song.mp3", "music");
    }
    static void common(const std::string& path, const std::string& text) {
        testenv::run("mkdir -p " + testenv::shellQuote(path.substr(0, path.rfind('/'))));
        testenv::writeFile(path, text);
    }
};

TEST(PortableSwitch, NewProgramTakesThePlaceAndKeepsSettingsAndPlaylists) {
    for (const char* layout : {"orvelin", "bin/orvelin"}) {
        SCOPED_TRACE(layout);
        OldCopy copy(layout);
        testenv::TempDir release;
        std::string archive = testenv::makePortableArchive(release, "1.1.0", layout);
        // The download lands in the program's folder, as it does for real.
        std::string downloaded = copy.exeDir() + "Orvelin-1.1.0-linux-x86_64.tar.gz";
        testenv::writeFile(downloaded, testenv::readFile(archive));

        // However the archive's path is spelt, it is known for the download.
        std::string spelt = copy.exeDir() + "./Config/../" + "Orvelin-1.1.0-linux-x86_64.tar.gz";
        update::TPortableSwitch s = update::SwitchPortableProgram(spelt, copy.exe());
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_EQ(testenv::run(testenv::shellQuote(copy.exe())).out, "1.1.0\n");
        EXPECT_EQ(testenv::readFile(copy.exeDir() + "Config/Option.ini"), "[Option]\nVolume=42\n");
        EXPECT_EQ(testenv::readFile(copy.exeDir() + "Playlist/default.m3u"), "#EXTM3U\n/music/a.mp3\n");
        EXPECT_EQ(testenv::readFile(copy.exeDir() + "Language/English.ini"), "[Form10]\n");
        // What the new program does not bring stays with the user, at every
        // level; the archive is used up, and nothing stays beside.
        EXPECT_EQ(testenv::readFile(copy.exeDir() + "Language/Mine.ini"), "the user's own");
        EXPECT_EQ(testenv::readFile(copy.root() + "Music/song.mp3"), "music");
        EXPECT_TRUE(testenv::readFile(downloaded).empty());
        EXPECT_EQ(copy.dir.entries(), std::vector<std::string>{"Orvelin"});
    }
}

TEST(PortableSwitch, ArchiveWithoutThisProgramChangesNothing) {
    OldCopy copy("orvelin");
    testenv::TempDir release;
    // Its program lies elsewhere, so it is not a copy of this program.
    std::string archive = testenv::makePortableArchive(release, "1.1.0", "tools/other");
    std::string garbage = release.file("garbage.tar.gz", "not an archive");
    for (const std::string& a : {archive, garbage}) {
        update::TPortableSwitch s = update::SwitchPortableProgram(a, copy.exe());
        EXPECT_FALSE(s.ok);
        EXPECT_FALSE(s.error.empty());
        EXPECT_EQ(testenv::run(testenv::shellQuote(copy.exe())).out, "1.0\n");
        EXPECT_EQ(testenv::readFile(copy.exeDir() + "Config/Option.ini"), "[Option]\nVolume=42\n");
        EXPECT_EQ(copy.dir.entries(), std::vector<std::string>{"Orvelin"});
    }
}

}  // namespace
