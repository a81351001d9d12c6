#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/buildinfo.h"
#include "platform/fake/fakesystemvolume.h"
#include "ui/offlineplayer.h"
#include "ui/translation.h"

namespace {

using platform::TColorScheme;
using ui::TMouseButton;

struct Shell : testenv::OfflinePlayer {
    platform::FakeAppearance appearance;
    platform::FakeSystemVolume* volume = nullptr;  // owned by the program
    std::optional<double> deviceVolume = 0.3;

    void SetUp() override {
        prepare = [this](ui::TProgram& p) {
            p.Appearance = &appearance;
            auto device = std::make_unique<platform::FakeSystemVolume>();
            device->volume = deviceVolume;
            volume = device.get();
            p.SystemVolume = std::move(device);
        };
    }
    void startWith(const std::string& options) {
        start({wav("a", 44100, 2, [](int64_t i, int) { return 0.1 * std::sin(i * 0.05); }),
               wav("b", 44100, 2, [](int64_t i, int) { return 0.1 * std::sin(i * 0.07); })},
              options);
    }
    ui::TApplication& app() { return run->t.app; }
};

TEST_F(Shell, TheMenuButtonOpensTheMainMenuBelowItsRightCornerAndASecondClickClosesIt) {
    startWith("");
    auto& menu = f->PopupMenu_General;
    ASSERT_EQ(menu.Items().size(), 6u);
    EXPECT_EQ(menu.Items().front(), &f->ThemeMenu);
    f->SpeedButton_GeneralMenu.OnClick();
    EXPECT_EQ(menu.PopupCount, 1);
    EXPECT_EQ(menu.LastPlacement.Anchor, &f->SpeedButton_GeneralMenu);
    EXPECT_TRUE(menu.LastPlacement.BelowRightAligned);
    // The click that closes the open menu reaches the button too: no reopening.
    f->SpeedButton_GeneralMenu.OnClick();
    EXPECT_EQ(menu.PopupCount, 1);
    f->SpeedButton_GeneralMenu.OnClick();
    EXPECT_EQ(menu.PopupCount, 2);
    // Choosing an item releases the button: the next click opens again.
    f->ThemeLight.Click();
    f->SpeedButton_GeneralMenu.OnClick();
    EXPECT_EQ(menu.PopupCount, 3);
    // The last two open their windows modally.
    ASSERT_TRUE(f->AboutMenu.Enabled());
    ASSERT_TRUE(f->CheckUpdateMenu.Enabled());
    ui::TForm10& update = *run->program.Form10;
    update.Settings.Servers = {};  // the check ends without the network
    std::vector<std::string> modal;
    run->t.host.onModal = [&](ui::TForm& w) {
        modal.push_back(w.Name());
        return ui::mrCancel;
    };
    f->AboutMenu.Click();
    f->CheckUpdateMenu.Click();
    update.WaitForWorkers();
    EXPECT_EQ(modal, (std::vector<std::string>{"Form8", "Form10"}));

    // The about window names the build it belongs to; no language file may
    // replace those lines.
    ui::TForm8& about = *run->program.Form8;
    EXPECT_EQ(about.LabelVersion.Caption(),
              std::string(platform::buildinfo::kProductName) + " " + platform::buildinfo::kFileVersion);
    EXPECT_NE(about.LabelCopyright.Caption().find(platform::buildinfo::kCompanyName), std::string::npos);
    for (const ui::TTranslatableText& t : ui::TranslatableTexts(about))
        EXPECT_EQ(t.key.find("Label"), std::string::npos) << t.key;
}

TEST(ShellWithoutWindows, ItemsOfWindowsNotHookedInStayDisabled) {
    testenv::Env env;
    ui::TestApplication t;
    ui::TForm1 form(t.app, env.system);
    form.FormCreate();
    EXPECT_FALSE(form.AboutMenu.Enabled());
    EXPECT_FALSE(form.CheckUpdateMenu.Enabled());
}

TEST_F(Shell, EachThemeItemAppliesItsLookAndTheSystemOneAsksTheDesktop) {
    startWith("");
    struct Case {
        ui::TMenuItem ui::TForm1::*item;
        TColorScheme desktop;
        const char* style;
    };
    const Case cases[] = {
        {&ui::TForm1::ThemeLight, TColorScheme::csPreferDark, "Light"},
        {&ui::TForm1::ThemeDark, TColorScheme::csPreferLight, "Dark"},
        {&ui::TForm1::ThemeSky, TColorScheme::csPreferDark, "Sky"},
        {&ui::TForm1::ThemeLuna, TColorScheme::csPreferDark, "Luna"},
        {&ui::TForm1::ThemeAuto, TColorScheme::csPreferDark, "Dark"},
        {&ui::TForm1::ThemeAuto, TColorScheme::csPreferLight, "Light"},
        // No portal, or no preference: light.
        {&ui::TForm1::ThemeAuto, TColorScheme::csNoPreference, "Light"},
    };
    for (const Case& c : cases) {
        appearance.scheme = c.desktop;
        (f->*c.item).Click();
        EXPECT_EQ(app().StyleName(), c.style) << (f->*c.item).Name() << " " << int(c.desktop);
        for (auto* t : {&f->ThemeAuto, &f->ThemeLight, &f->ThemeDark, &f->ThemeSky, &f->ThemeLuna})
            EXPECT_EQ(t->Checked(), t == &(f->*c.item)) << t->Name();
    }
    // A change of the desktop's preference waits until the system theme is chosen again.
    appearance.scheme = TColorScheme::csPreferDark;
    EXPECT_EQ(app().StyleName(), "Light");
}

TEST_F(Shell, AThemeChangeClosesTheOtherWindows) {
    startWith("");
    f2->Show();
    run->program.Form3->Show();
    f->ThemeDark.Click();
    EXPECT_FALSE(f2->Visible());
    EXPECT_FALSE(run->program.Form3->Visible());
    EXPECT_TRUE(f->ThemeDark.Checked());
}

TEST_F(Shell, TheStoredSystemThemeFollowsTheDesktopAtStartAndTheTrayIconColourFollowsItsChanges) {
    appearance.scheme = TColorScheme::csPreferDark;
    startWith("ThemeAuto=1\r\nCheckBoxColorTrayIcon=0\r\n");
    EXPECT_EQ(app().StyleName(), "Dark");
    constexpr int kDarkIcon = 0, kLightIcon = 1;  // light ink for a dark panel
    EXPECT_EQ(f->TrayIcon1.IconIndex(), kLightIcon);
    appearance.scheme = TColorScheme::csPreferLight;
    appearance.OnChanged(TColorScheme::csPreferLight);
    EXPECT_EQ(f->TrayIcon1.IconIndex(), kDarkIcon);
    EXPECT_EQ(app().StyleName(), "Dark");
}

TEST_F(Shell, TheSystemVolumeBarFollowsTheDeviceWithoutWritingItBack) {
    startWith("RadioButton_System=1\r\nRadioButton_Player=0\r\n");
    auto& bar = f->barVolumeSys;
    EXPECT_TRUE(bar.Visible());
    EXPECT_TRUE(bar.Enabled());
    EXPECT_EQ(bar.Position(), 30);

    // Moved by the user: the device follows, the hint and the sound button too.
    bar.Position.set(70);
    ASSERT_EQ(volume->written.size(), 1u);
    EXPECT_DOUBLE_EQ(volume->written.back(), 0.7);
    EXPECT_EQ(bar.Hint(), "70%");
    bar.Position.set(0);
    EXPECT_EQ(f->SoundButton.ImageIndex(), ui::TForm1::biSoundOff);

    // Changed elsewhere (the keyboard's volume keys), reported on the server's thread.
    volume->written.clear();
    std::thread server([this] { volume->ChangeElsewhere(0.556); });
    server.join();
    EXPECT_EQ(bar.Position(), 0);  // not before the UI thread runs
    app().ProcessMessages();
    EXPECT_EQ(bar.Position(), 56);
    EXPECT_TRUE(volume->written.empty());
    EXPECT_EQ(f->SoundButton.ImageIndex(), ui::TForm1::biSound);

    // A right click toggles the device's mute, and leaves the position.
    for (bool expected : {true, false}) {
        bar.OnMouseDown(TMouseButton::mbRight, {}, 10, 5);
        EXPECT_EQ(volume->muted, expected);
    }
    EXPECT_EQ(bar.Position(), 56);

    // The server goes away: the bar stays and is disabled until it is back.
    volume->ChangeElsewhere(std::nullopt);
    app().ProcessMessages();
    EXPECT_FALSE(bar.Enabled());
    EXPECT_EQ(bar.Position(), 56);
    volume->ChangeElsewhere(0.2);
    app().ProcessMessages();
    EXPECT_TRUE(bar.Enabled());
    EXPECT_EQ(bar.Position(), 20);
}

TEST_F(Shell, WithoutASoundServerTheSystemVolumeBarIsDisabledAtItsDesignPosition) {
    deviceVolume = std::nullopt;
    startWith("RadioButton_System=1\r\nRadioButton_Player=0\r\n");
    EXPECT_FALSE(f->barVolumeSys.Enabled());
    EXPECT_EQ(f->barVolumeSys.Position(), 50);
    f->barVolumeSys.Position.set(80);  // as a key could still move it
    f->barVolumeSys.OnMouseDown(TMouseButton::mbRight, {}, 10, 5);
    EXPECT_TRUE(volume->written.empty());
    EXPECT_FALSE(volume->muted);
}

TEST_F(Shell, AClickOnTheTitleCopiesThePlayingFileName) {
    startWith("");
    play(0);
    f->Label_ScrollText.OnClick();
    ASSERT_EQ(run->desktop.clipboardTexts.size(), 1u);
    EXPECT_EQ(run->desktop.clipboardTexts[0], "a");
}

// The notification window: seven seconds unless the pointer rests on it.
struct Notification : Shell {
    ui::TForm3* n = nullptr;
    void startNotifying(const std::string& options = "BaloonWindow=1\r\n") {
        startWith(options);
        n = run->program.Form3.get();
        run->t.host.screen = {0, 0, 1920, 1080};
    }
};

TEST_F(Notification, EachStartShowsItInTheScreensCornerWithTheMainWindowsTexts) {
    startNotifying();
    play(0);
    ASSERT_TRUE(n->Visible());
    EXPECT_TRUE(n->Timer1.Enabled());
    EXPECT_EQ(n->Timer1.Interval(), 7000);
    EXPECT_EQ(n->Left(), 1920 - n->Width() - 10);
    EXPECT_EQ(n->Top(), 1080 - n->Height() - 50);
    EXPECT_EQ(n->LabelArtistTray.Caption(), f->Label_Artist.Caption());
    EXPECT_EQ(n->LabelArtistTray.Caption(), "a");  // no tags: the file's name
    EXPECT_EQ(n->LabelHzTray.Caption(), f->HzCaption.Caption());
    EXPECT_EQ(n->LabelkbpsTray.Caption(), f->kbpsCaption.Caption());
    EXPECT_EQ(n->LabelSizeTray.Caption(), f->SizeCaption.Caption());

    // Texts the main window changes show within a refresh.
    f->Label_Title.Caption.set("Radio title");
    n->Timer2.fire();
    EXPECT_EQ(n->LabelTitleTray.Caption(), "Radio title");

    n->Timer1.fire();
    EXPECT_FALSE(n->Visible());
    EXPECT_FALSE(n->Timer1.Enabled());
    EXPECT_FALSE(n->Timer2.Enabled());
    EXPECT_EQ(n->LabelArtistTray.Caption(), "");
}

TEST_F(Notification, ThePointerRestingOnItKeepsItOpenAndLeavingStartsAFreshSevenSeconds) {
    startNotifying();
    play(0);
    n->OnMouseEnter();
    EXPECT_FALSE(n->Timer1.Enabled());
    EXPECT_EQ(n->AlphaBlendValue(), 255);
    n->Timer1.fire();
    EXPECT_TRUE(n->Visible());
    n->OnMouseLeave();
    EXPECT_TRUE(n->Timer1.Enabled());
    EXPECT_EQ(n->AlphaBlendValue(), 210);
    n->Timer1.fire();
    EXPECT_FALSE(n->Visible());
}

TEST_F(Notification, TheNextTrackReopensItAndStopCloses) {
    startNotifying();
    play(0);
    n->OnMouseEnter();  // stopped the seven seconds: the new start runs them again
    f->NextButton.OnClick();
    EXPECT_TRUE(n->Visible());
    EXPECT_TRUE(n->Timer1.Enabled());
    EXPECT_EQ(n->LabelArtistTray.Caption(), "b");
    f->StopButton.OnClick();
    EXPECT_FALSE(n->Visible());
}

TEST_F(Notification, StaysHiddenWhenNotWanted) {
    startNotifying("BaloonWindow=0\r\n");
    play(0);
    EXPECT_FALSE(n->Visible());
}

struct RecordingNotifier : ui::TDesktopNotifier {
    struct Sent {
        std::string summary, body;
        ui::TBitmapPtr cover;
    };
    std::vector<Sent> sent;
    void Notify(const std::string& summary, const std::string& body, const ui::TBitmapPtr& cover) override {
        sent.push_back({summary, body, cover});
    }
};

TEST_F(Notification, WhereWindowsCannotPlaceThemselvesTheDesktopsBubbleShowsWithTheCover) {
    RecordingNotifier notifier;
    auto base = prepare;
    prepare = [&](ui::TProgram& p) {
        base(p);
        p.Notifier = &notifier;
    };
    startNotifying();
    run->t.host.windowsPlaceThemselves = false;
    play(0);
    EXPECT_FALSE(n->Visible());
    ASSERT_EQ(notifier.sent.size(), 1u);
    EXPECT_EQ(notifier.sent[0].summary, "a");
    EXPECT_NE(notifier.sent[0].body.find("kHz"), std::string::npos);
    EXPECT_FALSE(notifier.sent[0].cover);
    // The cover is decoded after the start: the bubble is sent again, once, with it.
    auto cover = std::make_shared<ui::TBitmap>(4, 4, 0xFF112233u);
    f->Hooks.NotificationPicture(cover);
    f->Hooks.NotificationPicture(cover);
    ASSERT_EQ(notifier.sent.size(), 2u);
    EXPECT_EQ(notifier.sent[1].cover, cover);

    // A track without a cover, then the option turned off: a picture of a
    // later track sends nothing.
    f->NextButton.OnClick();
    ASSERT_EQ(notifier.sent.size(), 3u);
    run->program.Form2->BaloonWindow.Checked.set(false);
    f->PrevButton.OnClick();
    f->Hooks.NotificationPicture(cover);
    EXPECT_EQ(notifier.sent.size(), 3u);
}

}  // namespace
