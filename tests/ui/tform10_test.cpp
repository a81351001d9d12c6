/*
 * Drives the update window through checks and downloads against a local HTTPS update site, with a
 * fake system, launcher, dialogs and dispatcher in place of the desktop. Each test calls make() to
 * lay out a version 1.0 program and build the window. It then shows the window modally through the
 * host's onModal hook, whose callback runs while the window is up, and settle() carries worker
 * results through the dispatcher until none remain. make() lists a dead server before the site, so
 * a check has to fall back to the second server. Assertions read captions, button states, dialog
 * calls, the launcher's records and the files left on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <memory>

#include "app/paths.h"
#include "common/files.h"
#include "kit/fakes.h"
#include "platform/fake/fakelauncher.h"
#include "platform/fake/fakesystem.h"
#include "support/files.h"
#include "support/gate.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "ui/tform10.h"
#include "update/releasefixture.h"

namespace {

using testenv::HttpsServer;

// The system as Linux tells it: the executable's path is read from the
// running process, so once the program's file has been replaced that path
// names the old file, gone.
class LinuxLikeSystem : public platform::FakeSystem {
public:
    // The first call that finds the file pins its inode. Later calls return the real path only
    // while the same inode is there, so a swapped program yields the "(deleted)" name, as on
    // Linux.
    std::string ExecutablePath() override {
        std::string path = FakeSystem::ExecutablePath();
        struct stat st {};
        bool there = ::stat(path.c_str(), &st) == 0;
        // An inode of 0 counts as not yet recorded. If the file is missing on the first call,
        // nothing is pinned and the deleted name comes back.
        if (!inode_ && there) inode_ = st.st_ino;
        // Example: pinned inode 100, file replaced by one with inode 205; stat succeeds but 205 !=
        // 100, so the window sees "/gone/orvelin (deleted)".
        return there && st.st_ino == inode_ ? path : "/gone/orvelin (deleted)";
    }

private:
    // Zero until the first successful stat; make() reaches that stat through the chmod call.
    ino_t inode_ = 0;
};

// A desktop with no program for the package.
class NoInstaller : public platform::FakeLauncher {
public:
    // The base class still records the path in opened, but false tells the window that no program
    // took the package.
    bool OpenDocument(const std::string& path) override {
        FakeLauncher::OpenDocument(path);
        return false;
    }
};

// The update window of a program of version 1.0 at <dir>/Orvelin/orvelin
// (a script that prints its version), pointed at the test's update site.
class UpdateWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.ready()) << "no certificate could be made"; }

    // Must run before anything touches form. It reads launcherUsed at the moment it runs, so a
    // test that swaps the launcher assigns it first.
    void make(bool portable) {
        system.exeDir = dir.path + "Orvelin/";
        system.appDataDir = dir.path + "config/";
        system.tempDir = dir.path + "tmp/";
        system.version = "1.0";
        common::makeDirectories(system.tempDir);
        dir.file("Orvelin/orvelin", "#!/bin/sh\necho 1.0\n");
        // Besides making the script runnable, this is the call that pins the program's inode in
        // LinuxLikeSystem.
        testenv::run("chmod +x " + testenv::shellQuote(system.ExecutablePath()));
        // Portable mode is marked by portable.ini beside the program. The option and playlist
        // files are the user data an update must carry over.
        if (portable) {
            dir.file("Orvelin/portable.ini");
            dir.file("Orvelin/Config/Option.ini", "[Option]\nVolume=42\n");
            dir.file("Orvelin/Playlist/default.m3u", "#EXTM3U\n/music/a.mp3\n");
        }
        paths = std::make_unique<app::TPaths>(system);
        form = std::make_unique<ui::TForm10>(t.app, system, *paths);
        // The dead server comes first, so a version can only be reached through the fallback to
        // the site.
        form->Settings.Servers = {testenv::deadServer(), site.base()};
        // Both the check and the download must trust the site's own certificate, or every TLS
        // request would fail.
        form->Settings.Check.caFile = form->Settings.Download.caFile = site.server.certificate();
        form->Settings.PublicKey = key.publicKey;
        form->Settings.Architecture = "x86_64";
        form->LauncherService = launcherUsed;
        form->CloseProgram = [this] { ++programCloses; };
    }
    // Runs everything the workers hand back, until they have all ended.
    void settle() {
        // Handling a message can start another worker, such as a download following a check. So
        // the loop returns only once the workers have ended and nothing is left queued.
        for (;;) {
            form->WaitForWorkers();
            if (t.dispatcher.pending() == 0) return;
            t.dispatcher.processMessages();
        }
    }
    // Shows the window modally; `inside` runs while it shows, after the check.
    void showChecked(const std::function<void()>& inside) {
        // The check is settled before inside() runs, so the tests start from a finished check.
        t.host.onModal = [&](ui::TForm&) {
            settle();
            inside();
            return ui::mrOk;
        };
        form->ShowModal();
    }
    void publishPortable(const std::string& version) {
        site.publish(testenv::makePortableArchive(release, version), version, key);
    }
    std::string status() const { return form->LabelUpDate.Caption(); }

    testenv::TempDir dir, release;
    LinuxLikeSystem system;
    ui::TestApplication t;
    platform::FakeLauncher launcher;
    platform::FakeLauncher* launcherUsed = &launcher;
    testenv::ReleaseKey key;
    testenv::UpdateSite site;
    std::unique_ptr<app::TPaths> paths;
    // Declared last, so it is destroyed before paths, system and t, which it holds references to.
    std::unique_ptr<ui::TForm10> form;
    int programCloses = 0;
};

TEST_F(UpdateWindow, CheckComparesWithTheMirrorsVersionWhenTheFirstServerIsDown) {
    make(false);
    t.app.Title.set("Orvelin");
    // Called twice to show that translating again keeps the title in the caption once.
    form->OnTranslated();
    form->OnTranslated();
    EXPECT_EQ(form->Caption(), "Обновление Orvelin");
    struct Case {
        const char* server;
        const char* status;
        bool downloadable;
    } cases[] = {
        {"1.1", "Доступно обновление 1.0 ---> 1.1", true},
        {"1.0.0", "Нет обновления", false},
        {"0.9.9", "Нет обновления", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        // Each case rewrites version.txt and reopens the window, so each check reads the new file.
        site.put(site.folder() + "version.txt", std::string(c.server) + "\n");
        t.host.onModal = [&](ui::TForm&) {
            // While the worker asks, the options and the download wait.
            EXPECT_FALSE(form->ButtonDownload.Enabled());
            EXPECT_FALSE(form->GroupBoxOption.Enabled());
            EXPECT_EQ(status(), "Проверка обновления...");
            settle();
            EXPECT_EQ(status(), c.status);
            EXPECT_EQ(form->LabelLocalVersion.Caption(), "1.0");
            EXPECT_EQ(form->LabelServerVersion.Caption(), c.server);
            EXPECT_EQ(form->ButtonDownload.Enabled(), c.downloadable);
            EXPECT_TRUE(form->GroupBoxOption.Enabled());
            return ui::mrOk;
        };
        form->ShowModal();
    }
}

TEST_F(UpdateWindow, ServerThatNeverAnswersIsGivenUpAtTheTimeOut) {
    make(false);
    std::promise<void> asked;
    // The handler signals that the request arrived, then holds the connection without replying
    // until the server stops.
    site.on(site.folder() + "version.txt", [&](HttpsServer::Connection&) {
        asked.set_value();
        site.server.waitForStop();
    });
    // The receive and total limits are short, so the failure shows within the test's time.
    form->Settings.Check.receiveMs = 300;
    form->Settings.Check.totalMs = 600;
    t.host.onModal = [&](ui::TForm&) {
        // The bound catches a request that never came (a machine so loaded
        // that the connection outlasted the whole time-out) as a failure
        // rather than a hang.
        if (asked.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the question never reached the server";
            // Even on failure the workers are settled, so the window is not left with a running
            // check.
            settle();
            return ui::mrOk;
        }
        // The server holds the question; the window goes on answering.
        EXPECT_TRUE(form->Checking());
        // Forcing the update enables the download button while the check is still running.
        form->CheckBoxForceUpdate.Checked.set(true);
        EXPECT_TRUE(form->ButtonDownload.Enabled());
        // Handles the time-out result that the worker posted before settle() waits for the
        // workers.
        t.dispatcher.processMessages();
        settle();
        EXPECT_FALSE(form->Checking());
        EXPECT_EQ(status(), "Не удалось проверить обновления");
        EXPECT_EQ(form->LabelServerVersion.Caption(), "Ошибка соединения");
        EXPECT_TRUE(form->GroupBoxOption.Enabled());
        // Nothing answered, so there is nothing to force a download of.
        form->ButtonDownload.OnClick();
        EXPECT_FALSE(form->Downloading());
        EXPECT_EQ(status(), "Файлы обновления не загружены!");
        return ui::mrOk;
    };
    form->ShowModal();
}

TEST_F(UpdateWindow, CancelLeavesNothingBehind) {
    make(true);
    site.put(site.folder() + "version.txt", "1.1.0");
    publishPortable("1.1.0");
    const std::string name = "Orvelin-1.1.0-linux-x86_64.tar.gz";
    std::string whole = testenv::readFile(release.at(name));
    testenv::Gate halfway, release_;
    // Sends the headers and the first half of the body, then holds the rest until release_ opens.
    // Example: a 1000-byte body behind 100 bytes of headers goes out as 600 bytes, then 500.
    site.on(site.folder() + name, [&](HttpsServer::Connection& c) {
        std::string reply = HttpsServer::reply(200, whole);
        c.send(reply.substr(0, reply.size() - whole.size() / 2));
        halfway.allow();
        release_.pass();
        c.send(reply.substr(reply.size() - whole.size() / 2));
    });
    const std::vector<std::string> before = testenv::TempDir::entriesOf(system.exeDir);
    showChecked([&] {
        form->ButtonDownload.OnClick();
        EXPECT_TRUE(form->Downloading());
        EXPECT_EQ(form->ButtonDownload.Caption(), "Отмена");
        EXPECT_FALSE(form->ButtonClose.Enabled());
        EXPECT_TRUE(form->ProgressBarUpdate.Visible());
        // Waits until the first half has gone out, so the cancel lands in the middle of the body.
        halfway.pass();
        form->ButtonDownload.OnClick();
        EXPECT_TRUE(form->AbortUpdate);
        EXPECT_FALSE(form->Downloading());
        EXPECT_EQ(form->ButtonDownload.Caption(), "Скачать");
        EXPECT_TRUE(form->ButtonClose.Enabled());
        EXPECT_FALSE(form->ProgressBarUpdate.Visible());
        EXPECT_EQ(status(), "Файлы обновления не загружены!");
        // Only after the cancel does the handler send the rest. The status must stay unchanged
        // after settling, so late data does not revive the download.
        release_.open();
        settle();
        EXPECT_EQ(status(), "Файлы обновления не загружены!");
    });
    // Comparing the folder listing catches any partial or temporary file left in the program
    // folder.
    EXPECT_EQ(testenv::TempDir::entriesOf(system.exeDir), before);
    EXPECT_TRUE(launcher.restarts.empty());
}

TEST_F(UpdateWindow, QuickPortableUpdateSwapsTheProgramAndRestartsIt) {
    make(true);
    site.put(site.folder() + "version.txt", "1.1.0");
    publishPortable("1.1.0");
    showChecked([&] {
        form->ButtonDownload.OnClick();
        settle();
        // The window closed itself; the program ends next, then starts again.
        EXPECT_FALSE(form->Showing());
    });
    // Restarted by the path the program had, which now holds the new one.
    ASSERT_EQ(launcher.restarts.size(), 1u);
    // Built from dir.path rather than ExecutablePath(). After the swap, the latter returns the
    // deleted name.
    EXPECT_EQ(launcher.restarts[0], std::vector<std::string>{dir.path + "Orvelin/orvelin"});
    EXPECT_EQ(programCloses, 1);
    // What the restart starts is the new version, with the user's files; the
    // window's own option was saved into the new folder on its way out.
    EXPECT_EQ(testenv::run(testenv::shellQuote(launcher.restarts[0][0])).out, "1.1.0\n");
    // CheckBoxAutoCheck=1 was appended to the user's own Option.ini, so the window saved its
    // option into the new folder.
    EXPECT_EQ(testenv::readFile(system.exeDir + "Config/Option.ini"), "[Option]\nVolume=42\nCheckBoxAutoCheck=1\n");
    EXPECT_EQ(testenv::readFile(system.exeDir + "Playlist/default.m3u"), "#EXTM3U\n/music/a.mp3\n");
    EXPECT_EQ(testenv::readFile(system.exeDir + "Language/English.ini"), "[Form10]\n");
    // Only the program folder and tmp remain: no backup copy, and no config folder in portable
    // mode.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Orvelin", "tmp"}));
}

TEST_F(UpdateWindow, PortableDownloadWithoutQuickWaitsInTheProgramFolder) {
    make(true);
    site.put(site.folder() + "version.txt", "1.1.0");
    publishPortable("1.1.0");
    showChecked([&] {
        form->CheckBoxQuickUpdate.Checked.set(false);
        form->ButtonDownload.OnClick();
        settle();
    });
    EXPECT_EQ(status(), "Файлы обновления загружены!");
    // With quick update off, the archive stays in the program folder and nothing is swapped or
    // restarted.
    EXPECT_FALSE(testenv::readFile(system.exeDir + "Orvelin-1.1.0-linux-x86_64.tar.gz").empty());
    // The program file was not replaced, so ExecutablePath() still names the original path here.
    EXPECT_EQ(testenv::run(testenv::shellQuote(system.ExecutablePath())).out, "1.0\n");
    EXPECT_TRUE(launcher.restarts.empty());
    EXPECT_EQ(programCloses, 0);
}

TEST_F(UpdateWindow, RefusedPackagesAreDeletedWithAClearMessage) {
    make(true);
    testenv::ReleaseKey stranger;
    // The returned publisher holds signer by reference; stranger and key outlive the loop that
    // calls it.
    auto signedBy = [&](const testenv::ReleaseKey& signer, const char* architecture = "x86_64") {
        return [&signer, architecture, this](const std::string& version) {
            site.publish(testenv::makePortableArchive(release, version), version, signer, architecture);
        };
    };
    auto cutHalfWay = [&](const std::string& version) {
        std::string archive = testenv::makePortableArchive(release, version);
        site.publish(archive, version, key);
        std::string whole = testenv::readFile(archive);
        // Replaces the archive's handler with one that sends only the headers and half the body.
        // The name is the part after the last '/'.
        site.on(site.folder() + archive.substr(archive.rfind('/') + 1), [whole](HttpsServer::Connection& c) {
            std::string reply = HttpsServer::reply(200, whole);
            c.send(reply.substr(0, reply.size() - whole.size() / 2));
        });
    };
    struct Case {
        const char* what;
        const char* server;
        bool force;
        std::function<void(const std::string&)> publish;
        const char* message;
    } cases[] = {
        {"bad signature", "1.1.0", false, signedBy(stranger), "Обновление отклонено: подпись пакета неверна."},
        {"downgrade, forced", "0.9.0", true, signedBy(key),
         "Обновление отклонено: версия пакета старше установленной."},
        {"cut half-way", "1.1.1", false, cutHalfWay, "Обновление отклонено: пакет загружен не полностью."},
        {"another architecture", "1.1.2", false, signedBy(key, "aarch64"),
         "Обновление отклонено: пакет собран для другой архитектуры."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.put(site.folder() + "version.txt", c.server);
        c.publish(c.server);
        const std::vector<std::string> before = testenv::TempDir::entriesOf(system.exeDir);
        // Cleared each iteration, so exactly one box per refusal can be checked.
        t.dialogs.calls.clear();
        showChecked([&] {
            if (c.force) form->CheckBoxForceUpdate.Checked.set(true);
            // An ASSERT here returns only from the lambda; the window is still closed by
            // showChecked.
            ASSERT_TRUE(form->ButtonDownload.Enabled());
            form->ButtonDownload.OnClick();
            settle();
        });
        EXPECT_EQ(status(), c.message);
        ASSERT_EQ(t.dialogs.calls.size(), 1u);
        EXPECT_EQ(t.dialogs.calls[0].text, c.message);
        // A refused package is deleted: the folder matches its listing from before, and the
        // program still prints 1.0.
        EXPECT_EQ(testenv::TempDir::entriesOf(system.exeDir), before);
        EXPECT_EQ(testenv::run(testenv::shellQuote(system.ExecutablePath())).out, "1.0\n");
    }
    EXPECT_TRUE(launcher.restarts.empty());
}

// "3.0 beta" is newer than 1.0 by the numbers, but no package can be named after it.
TEST_F(UpdateWindow, AServerVersionThatIsNotNumbersIsNeitherOfferedNorFetched) {
    make(true);
    site.put(site.folder() + "version.txt", "3.0 beta");
    showChecked([&] {
        EXPECT_EQ(status(), "Доступно обновление 1.0 ---> 3.0 beta");
        form->ButtonDownload.OnClick();
        // Although the check offers the version, the click starts no download.
        EXPECT_FALSE(form->Downloading());
    });
    const std::string message =
        "Обновление отклонено: версия на сервере состоит не только из чисел и точек. (3.0 beta)";
    EXPECT_EQ(status(), message);
    ASSERT_EQ(t.dialogs.calls.size(), 1u);
    EXPECT_EQ(t.dialogs.calls[0].text, message);
    // Only version.txt was requested, so no package or signature name was built from "3.0 beta".
    EXPECT_EQ(site.server.paths(), std::vector<std::string>{"/download/Orvelin/version.txt"});

    // Nor does the check at start offer it.
    form->FormCreate();
    settle();
    // Still one box: the start-up check sets UpdateAvailable but raises no offer.
    EXPECT_EQ(t.dialogs.calls.size(), 1u);
    EXPECT_TRUE(form->UpdateAvailable);
}

TEST_F(UpdateWindow, InstalledCopyHandsTheDebianPackageToTheDesktop) {
    make(false);
    site.put(site.folder() + "version.txt", "1.1");
    std::string deb = release.file("orvelin_1.1_amd64.deb", "!<arch>\ndebian-binary...");
    site.publish(deb, "1.1", key);
    showChecked([&] {
        form->ButtonDownload.OnClick();
        settle();
    });
    // An installed copy downloads the package into the temp folder and hands that path to the
    // launcher, with no restart.
    EXPECT_EQ(launcher.opened, std::vector<std::string>{system.tempDir + "orvelin_1.1_amd64.deb"});
    EXPECT_EQ(testenv::readFile(launcher.opened[0]), testenv::readFile(deb));
    EXPECT_TRUE(launcher.restarts.empty());
    EXPECT_EQ(programCloses, 0);
}

TEST_F(UpdateWindow, WithoutAnInstallerTheUserLearnsWhereThePackageIs) {
    NoInstaller desktop;
    // Must precede make(), which copies launcherUsed into the form.
    launcherUsed = &desktop;
    make(false);
    site.put(site.folder() + "version.txt", "1.1");
    site.publish(release.file("orvelin_1.1_amd64.deb", "package"), "1.1", key);
    showChecked([&] {
        form->ButtonDownload.OnClick();
        settle();
    });
    const std::string message =
        "Не удалось передать пакет установщику. Пакет сохранён здесь: " + system.tempDir + "orvelin_1.1_amd64.deb";
    EXPECT_EQ(status(), message);
    ASSERT_EQ(t.dialogs.calls.size(), 1u);
    EXPECT_EQ(t.dialogs.calls[0].text, message);
    EXPECT_EQ(testenv::readFile(system.tempDir + "orvelin_1.1_amd64.deb"), "package");
}

TEST_F(UpdateWindow, BackgroundCheckOffersTheUpdateAndTheOptionIsKept) {
    make(false);
    site.put(site.folder() + "version.txt", "1.1");
    site.publish(release.file("orvelin_1.1_amd64.deb", "package"), "1.1", key);
    // The first box is answered No, so the background check opens no window.
    t.dialogs.boxAnswers = {ui::IDNO};
    form->FormCreate();  // the option is ticked by default
    settle();
    ASSERT_EQ(t.dialogs.calls.size(), 1u);
    EXPECT_EQ(t.dialogs.calls[0].text, "Доступно обновление 1.1\nХотите обновить приложение сейчас?");
    EXPECT_TRUE(t.host.modalForms.empty());

    // Yes: the window opens and downloads at once, without asking the servers again.
    t.dialogs.boxAnswers = {ui::IDYES};
    // Counts earlier requests, so only those of the Yes round are compared below.
    size_t asked = site.server.paths().size();
    t.host.onModal = [&](ui::TForm&) {
        EXPECT_TRUE(form->Downloading());
        settle();
        return ui::mrOk;
    };
    // The version is asked once in this round, and the window then downloads at once.
    form->CheckForUpdatesInBackground();
    settle();
    EXPECT_EQ(t.host.modalForms, std::vector<std::string>{"Form10"});
    EXPECT_EQ(launcher.opened.size(), 1u);
    std::vector<std::string> got = site.server.paths();
    // The signature is fetched before the package it covers.
    EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(asked), got.end()),
              (std::vector<std::string>{"/download/Orvelin/version.txt", "/download/Orvelin/orvelin_1.1_amd64.deb.sig",
                                        "/download/Orvelin/orvelin_1.1_amd64.deb"}));

    // Unticked and closed: the next start asks nobody.
    form->CheckBoxAutoCheck.Checked.set(false);
    form->Close();
    // Assigning the new form destroys the old one. Only Servers is set, and the request count
    // below would catch any request.
    form = std::make_unique<ui::TForm10>(t.app, system, *paths);
    form->Settings.Servers = {site.base()};
    asked = site.server.paths().size();
    form->FormCreate();
    settle();
    // The unticked option survived into a new window and stopped the start-up check.
    EXPECT_FALSE(form->CheckBoxAutoCheck.Checked());
    EXPECT_EQ(site.server.paths().size(), asked);
}

}  // namespace
