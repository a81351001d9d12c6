/*
 * Builds the program's windows and wires them together before the message loop. Start takes the
 * single-instance lock and creates every window through CreateForms. It then runs the main
 * window's FormCreate and fills the hooks by which TForm1 reaches the other windows. After that it
 * loads the settings and the interface language, and it runs the system check last. FolderMenu and
 * Trash are created only when none was handed in beforehand. OnFormsCreated lets the front end act
 * between window creation and the settings load. Forms and FindForm list and look up the windows
 * in a fixed order.
 */
#include "ui/program.h"

#include "app/inifile.h"
#include "common/log.h"
#include "common/text.h"
#include "image/imageloader.h"
#include "platform/linux/freedesktoptrash.h"
#include "platform/linux/xdgfoldermenu.h"
#include "player/exactlength.h"

namespace ui {

TProgram::TProgram(TApplication& app, platform::System& system, platform::SingleInstance& instance,
                   std::vector<std::string> args)
    : app_(app), system_(system), instance_(instance), args_(std::move(args)) {}

TProgram::~TProgram() = default;

TProgram::TStartResult TProgram::Start() {
    // The front end hands a second start's command line to the running
    // player before it gets here; one that does get here ends.
    if (!instance_.Acquire("Orvelin")) {
        common::log::info("ui.program", "another instance is running; this one ends");
        return TStartResult::AnotherInstance;
    }
    common::setLegacyCodePage(system_.LegacyCodePage());
    app_.Title.set("Orvelin");

    CreateForms();
    // The main window's creation runs before the others are wired to it.
    Form1->FormCreate();
    Form1->Form2 = Form2.get();
    // The copy window's tick boxes are kept with the settings window's options.
    Form1->Hooks.LoadNastr2 = [this] {
        Form2->LoadNastr2();
        Form5->LoadSettings(app::TMemIniFile(Form1->Paths().PortablePath()));
    };
    Form1->Hooks.SaveNastr2 = [this] {
        Form2->SaveNastr2();
        app::TMemIniFile ini(Form1->Paths().PortablePath());
        Form5->SaveSettings(ini);
        Form10->SaveSettings(ini);
        ini.UpdateFile();
    };
    Form1->Hooks.RandomTrack = [this] { return Form2->RandomTrack.Checked(); };
    Form1->Hooks.LanguageChanged = [this] { Form2->LanguageChanged(); };
    Form1->Hooks.ShowNotification = [this] { Form3->Popup(); };
    Form1->Hooks.CloseNotification = [this] { Form3->Withdraw(); };
    // Closes every visible window except the main one, in Forms order.
    Form1->Hooks.CloseOtherWindows = [this] {
        for (TForm* f : Forms())
            if (f != Form1.get() && f->Visible()) f->Close();
    };
    Form1->AppearanceService = Appearance;
    Form3->Notifier = Notifier;
    // Without an Appearance service, neither DesktopPrefersDark nor the change handler is set.
    if (Appearance) {
        Form2->DesktopPrefersDark = [this] {
            return Appearance->ColorScheme() == platform::TColorScheme::csPreferDark;
        };
        // The tray icon's colour follows the desktop at once; the windows'
        // look waits until the system theme is chosen again.
        Appearance->OnChanged = [this](platform::TColorScheme) { Form2->CheckBoxColorTrayIconClick(); };
    }
    Form1->BindSystemVolume(SystemVolume.get());
    // An audio failure ends start-up before OnFormsCreated runs and before any settings are
    // loaded.
    if (!Form2->FormCreate(AudioDevice)) return TStartResult::AudioFailed;
    if (OnFormsCreated) OnFormsCreated(*this);

    Form1->GlobLoadNastr();
    // The language gets a function rather than a list, so it sees whatever Forms returns each time
    // it asks.
    Language = std::make_unique<TInterfaceLanguage>(*Form1, [this] { return Forms(); });
    Language->LoadLanguage();
    Language->CleanTranslationsLikeGlobload();
    Language->GlobLoad();

    if (!IsSupportedSystem()) {
        app_.dialogs().MessageBox(Form1->LangOnlyWindows.Caption(), Form1->LangError.Caption(), MB_ICONERROR);
        return TStartResult::Unsupported;
    }
    return TStartResult::Run;
}

void TProgram::CreateForms() {
    Audio = std::make_unique<audio::Engine>();
    Audio->SetLengthProvider(player::HeaderLengthProvider());
    Form1 = std::make_unique<TForm1>(app_, system_, *Audio);
    Form1->ParamStr = args_;
    Form2 = std::make_unique<TForm2>(app_, *Audio, *Form1);
    // Created only if none was handed in before Start; Trash below follows the same rule.
    if (!FolderMenu)
        FolderMenu = std::make_unique<platform::XdgFolderMenu>(system_.DataHomeDir(), system_.ExecutablePath());
    Form2->FolderMenuService = FolderMenu.get();
    Form3 = std::make_unique<TForm3>(app_, *Form1);
    Form4 = std::make_unique<TForm4>(app_, image::ImageLoader());
    Form5 = std::make_unique<TForm5>(app_, *Form1);
    Form6 = std::make_unique<TForm6>(app_, *Form1);
    Form7 = std::make_unique<TForm7>(app_, *Form1, *Form4, image::ImageLoader());
    Form8 = std::make_unique<TForm8>(app_);
    Form1->Hooks.ShowAbout = [this] { Form8->ShowModal(); };
    Form9 = std::make_unique<TForm9>(app_, *Form1);
    Form10 = std::make_unique<TForm10>(app_, system_, Form1->Paths());
    Form10->LauncherService = Launcher;
    Form10->CloseProgram = [this] { Form1->Close(); };
    Form1->Hooks.ShowUpdate = [this] { Form10->ShowModal(); };
    Form1->LauncherService = Launcher;
    if (!Trash) Trash = std::make_unique<platform::FreedesktopTrash>(system_.DataHomeDir());
    Form1->TrashService = Trash.get();
    Form1->DesktopService = Desktop;
}

void TProgram::StartUpdateCheck() {
    if (Form10) Form10->FormCreate();
}

std::vector<TForm*> TProgram::Forms() const {
    std::vector<TForm*> forms;
    // Null entries are skipped, so before CreateForms the list is empty.
    for (TForm* f : std::initializer_list<TForm*>{Form1.get(), Form2.get(), Form3.get(), Form4.get(), Form5.get(),
                                                  Form6.get(), Form7.get(), Form8.get(), Form9.get(), Form10.get()})
        if (f) forms.push_back(f);
    return forms;
}

TForm* TProgram::FindForm(std::string_view name) const {
    for (TForm* f : Forms())
        if (name == f->Name() || (name.starts_with('T') && name.substr(1) == f->Name())) return f;
    return nullptr;
}

}  // namespace ui
