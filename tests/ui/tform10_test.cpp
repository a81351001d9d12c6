#include <gtest/gtest.h>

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

// The update window of a program of version 1.0 at <dir>/Orvelin/orvelin
// (a script that prints its version), pointed at the test's update site.
class UpdateWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.ready()) << "no certificate could be made"; }

    void make(bool portable) {
        system.exeDir = dir.path + "Orvelin/";
        system.appDataDir = dir.path + "config/";
        system.tempDir = dir.path + "tmp/";
        system.version = "1.0";
        common::makeDirectories(system.tempDir);
        dir.file("Orvelin/orvelin", "#!/bin/sh\necho 1.0\n");
        testenv::run("chmod +x " + testenv::shellQuote(system.ExecutablePath()));
        if (portable) {
            dir.file("Orvelin/portable.ini");
            dir.file("Orvelin/Config/Option.ini", "[Option]\nVolume=42\n");
            dir.file("Orvelin/Playlist/default.m3u", "#EXTM3U\n/music/a.mp3\n");
        }
        paths = std::make_unique<app::TPaths>(system);
        form = std::make_unique<ui::TForm10>(t.app, system, *paths);
        form->Settings.Servers = {testenv::deadServer(), site.base()};
        form->Settings.Check.caFile = form->Settings.Download.caFile = site.server.certificate();
        form->Settings.PublicKey = key.publicKey;
        form->Settings.Architecture = "x86_64";
        form->LauncherService = &launcher;
        form->CloseProgram = [this] { ++programCloses; };
    }
    // Runs everything the workers hand back, until they have all ended.
    void settle() {
        for (;;) {
            form->WaitForWorkers();
            if (t.dispatcher.pending() == 0) return;
            t.dispatcher.processMessages();
        }
    }
    // Shows the window modally; `inside` runs while it shows, after the check.
    void showChecked(const std::function<void()>& inside) {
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
    platform::FakeSystem system;
    ui::TestApplication t;
    platform::FakeLauncher launcher;
    testenv::ReleaseKey key;
    testenv::UpdateSite site;
    std::unique_ptr<app::TPaths> paths;
    std::unique_ptr<ui::TForm10> form;
    int programCloses = 0;
};

TEST_F(UpdateWindow, CheckComparesWithTheMirrorsVersionWhenTheFirstServerIsDown) {
    make(false);
    t.app.Title.set("Orvelin");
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
    testenv::Gate asked;
    site.on(site.folder() + "version.txt", [&](HttpsServer::Connection&) {
        asked.allow();
        site.server.waitForStop();
    });
    form->Settings.Check.receiveMs = 300;
    form->Settings.Check.totalMs = 600;
    t.host.onModal = [&](ui::TForm&) {
        asked.pass();
        // The server holds the question; the window goes on answering.
        EXPECT_TRUE(form->Checking());
        form->CheckBoxForceUpdate.Checked.set(true);
        EXPECT_TRUE(form->ButtonDownload.Enabled());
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
        halfway.pass();
        form->ButtonDownload.OnClick();
        EXPECT_TRUE(form->AbortUpdate);
        EXPECT_FALSE(form->Downloading());
        EXPECT_EQ(form->ButtonDownload.Caption(), "Скачать");
        EXPECT_TRUE(form->ButtonClose.Enabled());
        EXPECT_FALSE(form->ProgressBarUpdate.Visible());
        EXPECT_EQ(status(), "Файлы обновления не загружены!");
        release_.open();
        settle();
        EXPECT_EQ(status(), "Файлы обновления не загружены!");
    });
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
    ASSERT_EQ(launcher.restarts.size(), 1u);
    EXPECT_EQ(launcher.restarts[0], std::vector<std::string>{system.ExecutablePath()});
    EXPECT_EQ(programCloses, 1);
    // What the restart starts is the new version, with the user's files; the
    // window's own option was saved into the new folder on its way out.
    EXPECT_EQ(testenv::run(testenv::shellQuote(launcher.restarts[0][0])).out, "1.1.0\n");
    EXPECT_EQ(testenv::readFile(system.exeDir + "Config/Option.ini"), "[Option]\nVolume=42\nCheckBoxAutoCheck=1\n");
    EXPECT_EQ(testenv::readFile(system.exeDir + "Playlist/default.m3u"), "#EXTM3U\n/music/a.mp3\n");
    EXPECT_EQ(testenv::readFile(system.exeDir + "Language/English.ini"), "[Form10]\n");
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
    EXPECT_FALSE(testenv::readFile(system.exeDir + "Orvelin-1.1.0-linux-x86_64.tar.gz").empty());
    EXPECT_EQ(testenv::run(testenv::shellQuote(system.ExecutablePath())).out, "1.0\n");
    EXPECT_TRUE(launcher.restarts.empty());
    EXPECT_EQ(programCloses, 0);
}

TEST_F(UpdateWindow, RefusedPackagesAreDeletedWithAClearMessage) {
    make(true);
    testenv::ReleaseKey stranger;
    struct Case {
        const char* what;
        const char* server;
        bool force;
        const testenv::ReleaseKey* signer;
        const char* message;
    } cases[] = {
        {"bad signature", "1.1.0", false, &stranger, "Обновление отклонено: подпись пакета неверна."},
        {"downgrade, forced", "0.9.0", true, &key, "Обновление отклонено: версия пакета старше установленной."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        site.put(site.folder() + "version.txt", c.server);
        site.publish(testenv::makePortableArchive(release, c.server), c.server, *c.signer);
        const std::vector<std::string> before = testenv::TempDir::entriesOf(system.exeDir);
        t.dialogs.calls.clear();
        showChecked([&] {
            if (c.force) form->CheckBoxForceUpdate.Checked.set(true);
            ASSERT_TRUE(form->ButtonDownload.Enabled());
            form->ButtonDownload.OnClick();
            settle();
        });
        EXPECT_EQ(status(), c.message);
        ASSERT_EQ(t.dialogs.calls.size(), 1u);
        EXPECT_EQ(t.dialogs.calls[0].text, c.message);
        EXPECT_EQ(testenv::TempDir::entriesOf(system.exeDir), before);
        EXPECT_EQ(testenv::run(testenv::shellQuote(system.ExecutablePath())).out, "1.0\n");
    }
    EXPECT_TRUE(launcher.restarts.empty());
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
    EXPECT_EQ(launcher.opened, std::vector<std::string>{system.tempDir + "orvelin_1.1_amd64.deb"});
    EXPECT_EQ(testenv::readFile(launcher.opened[0]), testenv::readFile(deb));
    EXPECT_TRUE(launcher.restarts.empty());
    EXPECT_EQ(programCloses, 0);
}

TEST_F(UpdateWindow, BackgroundCheckOffersTheUpdateAndTheOptionIsKept) {
    make(false);
    site.put(site.folder() + "version.txt", "1.1");
    site.publish(release.file("orvelin_1.1_amd64.deb", "package"), "1.1", key);
    t.dialogs.boxAnswers = {ui::IDNO};
    form->FormCreate();  // the option is ticked by default
    settle();
    ASSERT_EQ(t.dialogs.calls.size(), 1u);
    EXPECT_EQ(t.dialogs.calls[0].text, "Доступно обновление 1.1\nХотите обновить приложение сейчас?");
    EXPECT_TRUE(t.host.modalForms.empty());

    // Yes: the window opens and downloads at once, without asking the servers again.
    t.dialogs.boxAnswers = {ui::IDYES};
    size_t asked = site.server.paths().size();
    t.host.onModal = [&](ui::TForm&) {
        EXPECT_TRUE(form->Downloading());
        settle();
        return ui::mrOk;
    };
    form->CheckForUpdatesInBackground();
    settle();
    EXPECT_EQ(t.host.modalForms, std::vector<std::string>{"Form10"});
    EXPECT_EQ(launcher.opened.size(), 1u);
    std::vector<std::string> got = site.server.paths();
    EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(asked), got.end()),
              (std::vector<std::string>{"/download/Orvelin/version.txt", "/download/Orvelin/orvelin_1.1_amd64.deb.sig",
                                        "/download/Orvelin/orvelin_1.1_amd64.deb"}));

    // Unticked and closed: the next start asks nobody.
    form->CheckBoxAutoCheck.Checked.set(false);
    form->Close();
    form = std::make_unique<ui::TForm10>(t.app, system, *paths);
    form->Settings.Servers = {site.base()};
    asked = site.server.paths().size();
    form->FormCreate();
    settle();
    EXPECT_FALSE(form->CheckBoxAutoCheck.Checked());
    EXPECT_EQ(site.server.paths().size(), asked);
}

}  // namespace
