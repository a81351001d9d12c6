/*
 * Builds the main window: the public constructors choose an engine and hand it to a private one,
 * which sets the caption, lays out the controls, fills the menus, then attaches each control's
 * events to the window's methods, with bindCommands last. The engine is either owned by the window
 * through ownEngine_ or borrowed, and in both cases it is used through engine_. FormResize and
 * AlignColumns share StringGrid1's column widths: AlignColumns fits columns 0 and 2, then
 * FormResize gives column 1 whatever width is left. The small handlers that close the file guard
 * against the windows and services that are filled in later.
 */
#include "ui/tform1.h"

#include <algorithm>

#include "image/imageloader.h"
#include "image/pictures.h"
#include "image/pictureworker.h"
#include "player/m3u.h"
#include "player/playlistgrid.h"
#include "tags/facade/tagslibrary.h"
#include "ui/tform2.h"

namespace ui {

// Makes an engine of its own. The private constructor binds engine_ to that engine, so the window
// plays with it and frees it when it goes.
TForm1::TForm1(TApplication& app, platform::System& system)
    : TForm1(app, system, std::make_unique<audio::Engine>(), nullptr) {}

// Borrows the caller's engine and leaves ownEngine_ null. engine_ is a reference, so the engine
// must outlive the window.
TForm1::TForm1(TApplication& app, platform::System& system, audio::Engine& engine)
    : TForm1(app, system, nullptr, &engine) {}

// The members are initialised in declaration order, and ownEngine_ is declared before engine_. It
// is therefore already filled when engine_ binds to *ownEngine_, which happens whenever no engine
// was handed in.
TForm1::TForm1(TApplication& app, platform::System& system, std::unique_ptr<audio::Engine> own, audio::Engine* engine)
    : TForm(app, "Form1"), ownEngine_(std::move(own)), engine_(engine ? *engine : *ownEngine_), system_(system) {
    // The default decoder for the cover box; tests may point CoverLoader at another one.
    CoverLoader = &image::ImageLoader();
    Caption.set("Orvelin");
    // The title carries the version; these texts are the program's, made while it runs.
    TranslateCaption = false;
    // The names of the components whose texts the program sets while running, as the comment above
    // says of the title.
    RuntimeTextComponents = {"Version",      "Label_ScrollText", "TrayIcon1",     "barVolume",     "barVolumeSys",
                             "balanceBar",   "barSeek",          "LabelImageTag", "StatusBarInfo", "StatusBarTime",
                             "HzCaption",    "kbpsCaption",      "SizeCaption",   "Label_Stereo",  "Label_Title",
                             "Label_Artist", "Label_Year"};
    // The next button's hint names the next track once there is one.
    OnTranslated = [this] { UpdateNextTrackHints(); };
    // Sizes and places every control before any handler of this window is attached; OnResize, for
    // one, is set only afterwards.
    layOut();
    buildMenus();
    bindTray();
    bindAdding();
    OnResize = [this] { FormResize(); };
    // The grid learns its new width only after the window has been laid out.
    StringGrid1.Width.observe([this](const int&) { FormResize(); });
    OnClose = [this] { FormClose(); };
    OnActivate = [this] { FormActivate(); };
    ComboBox_Playlist.OnChange = [this] { ComboBox_PlaylistChange(); };
    AddPLMenu.OnClick = [this] { AddPlaylist(); };
    OpenPLMenu.OnClick = [this] { OpenPlayList(); };
    UpdateListPLMenu.OnClick = [this] { UpdatePlayList(); };
    DelPLMenu.OnClick = [this] { DeletePlayList(); };
    SavePLMenu.OnClick = [this] { SavePLMenuClick(); };
    ExportPLMenu.OnClick = [this] { ExportPLMenuClick(); };
    OptionMenu.OnClick = [this] { OptionMenuClick(); };
    OptionButton.OnClick = [this] { OptionMenuClick(); };
    // Unlike OptionMenu, the tray item shows the settings window without making it modal. Form2 is
    // null until that window exists, and until then the item does nothing.
    OptionTryMenu.OnClick = [this] {
        if (Form2) Form2->Show();
    };
    Label_ScrollText.OnClick = [this] { Label_ScrollTextClick(); };
    // Hooks stay empty until their windows fill them, so a click before that does nothing;
    // buildMenus also keeps these items disabled until FormCreate.
    AboutMenu.OnClick = [this] {
        if (Hooks.ShowAbout) Hooks.ShowAbout();
    };
    CheckUpdateMenu.OnClick = [this] {
        if (Hooks.ShowUpdate) Hooks.ShowUpdate();
    };
    bindTransport();
    bindSpectrum();
    // Last: it wraps the menus' commands made above.
    bindCommands();
}

// Radio connections run on worker threads; stopRadio cancels and joins them before any member they
// could touch is destroyed.
TForm1::~TForm1() { stopRadio(); }

// Fixed pixel geometry. Docked panels take their size from the Height or Width set here, and the
// rest from the area left over.
void TForm1::layOut() {
    SetBounds(327, 74, 743, 562);
    ClientWidth.set(743);
    ClientHeight.set(562);
    MinWidth.set(240);
    MinHeight.set(600);
    KeyPreview.set(true);

    TabMusicName.Align.set(TAlign::alTop);
    TabMusicName.Height.set(25);
    SpeedButton_GeneralMenu.Align.set(TAlign::alRight);
    SpeedButton_GeneralMenu.Width.set(25);
    SpeedButton_GeneralMenu.Hint.set("Меню");
    Label_ScrollText.Align.set(TAlign::alClient);
    Label_ScrollText.Alignment.set(TAlignment::taCenter);
    Label_ScrollText.EllipsisInMiddle.set(true);
    Label_ScrollText.Hint.set("Скопировать название в буфер обмена");

    TabProgress.Align.set(TAlign::alBottom);
    TabProgress.Height.set(35);
    barSeek.Align.set(TAlign::alClient);
    barSeek.Enabled.set(false);
    barSeek.TickMarks.set(false);

    TabApp.Align.set(TAlign::alLeft);
    TabApp.Width.set(225);
    TabControlCoverArt.Align.set(TAlign::alTop);
    TabControlCoverArt.Height.set(232);
    LabelImageTag.Align.set(TAlign::alBottom);
    LabelImageTag.Height.set(16);
    LabelImageTag.Alignment.set(TAlignment::taCenter);
    ImageSubstrate.Align.set(TAlign::alClient);
    // The drawn placeholder sits under ImageTAG; the observer below hides it whenever a cover is
    // set.
    image::ShowResourcePicture(ImageSubstrate, image::TResourcePicture::rpCoverPlaceholder, false);
    ImageTAG.Align.set(TAlign::alClient);
    ImageTAG.Proportional.set(true);
    ImageTAG.Center.set(true);
    ImageTAG.OnClick = [this] { ImageTAGClick(); };
    // The placeholder stands in for a cover; it does not peek out around one.
    ImageTAG.Picture.observe([this](const TBitmapPtr& cover) { ImageSubstrate.Visible.set(!cover); });

    TabControlTagInfo.Align.set(TAlign::alTop);
    TabControlTagInfo.Height.set(72);
    for (TLabel* l : {&Label_Artist, &Label_Title, &Label_Year}) {
        l->Align.set(TAlign::alTop);
        l->Height.set(20);
        l->Alignment.set(TAlignment::taCenter);
        l->Font.set(TFont{"Segoe UI", 9, false});
    }

    PanelVisual.Align.set(TAlign::alBottom);
    PanelVisual.Height.set(64);
    PanelVisualCaptions.Align.set(TAlign::alRight);
    PanelVisualCaptions.Width.set(56);
    for (TLabel* l : {&Label_Stereo, &SizeCaption, &HzCaption, &kbpsCaption}) {
        l->Align.set(TAlign::alTop);
        l->Height.set(15);
        l->Font.set(TFont{"Tahoma", 7.5, true});
    }
    Image3.Align.set(TAlign::alClient);
    Image3.Stretch.set(true);
    pb1.Align.set(TAlign::alClient);

    PanelSound.Align.set(TAlign::alBottom);
    PanelSound.Height.set(58);
    Label2.SetBounds(4, 6, 70, 14);
    balanceBar.SetBounds(74, 0, 147, 26);
    balanceBar.TickMarks.set(false);
    balanceBar.Position.set(0);
    Label1.SetBounds(4, 34, 70, 14);
    barVolume.SetBounds(74, 28, 147, 26);
    barVolume.TickMarks.set(false);
    barVolume.Position.set(100);
    // Takes the same rectangle as barVolume but starts hidden, so only the player's own volume bar
    // shows at start.
    barVolumeSys.SetBounds(74, 28, 147, 26);
    barVolumeSys.Position.set(50);
    barVolumeSys.TickMarks.set(false);
    barVolumeSys.Visible.set(false);

    PanelTools.Align.set(TAlign::alBottom);
    PanelTools.Height.set(28);
    ComboBox_Playlist.Align.set(TAlign::alClient);
    ComboBox_Playlist.Style.set(TComboBoxStyle::csDropDownList);
    ComboBox_Playlist.Sorted.set(true);
    ComboBox_Playlist.Hint.set("Выбор плейлиста");
    // One entry per button: the button, its hint, and its picture's index from ButtonImage.
    struct ToolButton {
        TSpeedButton* button;
        const char* hint;
        int image;
    };
    const ToolButton tools[] = {
        {&OptionButton, "Настройки", biSettings},
        {&RandomButton, "Случайный порядок (Вкл/выкл)", biRandom},
        {&RepeatButton, "Повтор (Вкл/выкл)", biRepeat},
        {&SoundButton, "Звук (Вкл/выкл)", biSound},
    };
    for (const auto& t : tools) {
        t.button->Align.set(TAlign::alRight);
        t.button->Width.set(28);
        t.button->Hint.set(t.hint);
        t.button->ImageIndex.set(t.image);
    }

    PanelTransport.Align.set(TAlign::alBottom);
    PanelTransport.Height.set(30);
    const ToolButton transport[] = {
        {&PlayButton, "Воспроизвести", biPlay},  {&PauseButton, "Пауза", biPause},
        {&StopButton, "Стоп", biStop},           {&PrevButton, "Предыдущий файл", biPrevious},
        {&NextButton, "Следующий файл", biNext},
    };
    for (const auto& t : transport) {
        t.button->Align.set(TAlign::alLeft);
        t.button->Width.set(24);  // leaves the time display room for " 00:00:00" in its display font
        t.button->Hint.set(t.hint);
        t.button->ImageIndex.set(t.image);
    }
    StatusBarTime.Align.set(TAlign::alClient);
    // A single centred panel, 85 pixels wide, for the time.
    StatusBarTime.Panels.set({TStatusPanel{" 00:00:00", 85, TAlignment::taCenter}});

    TabPlayList.Align.set(TAlign::alClient);
    StringGrid1.Align.set(TAlign::alClient);
    StringGrid1.DefaultRowHeight.set(17);
    StringGrid1.DefaultColWidth.set(40);
    // Four columns; FormResize later replaces the 300 of column 1 with whatever width is left.
    StringGrid1.ColWidths.set({40, 300, 40, 40});
    StringGrid2.Visible.set(false);
    StatusBarInfo.Align.set(TAlign::alBottom);
    StatusBarInfo.Height.set(20);
    // Four panels starting at zero; RefreshStatistics rewrites panels 0 to 2.
    StatusBarInfo.Panels.set(
        {TStatusPanel{"0", 70}, TStatusPanel{"0 b", 70}, TStatusPanel{"00:00:00:00", 80}, TStatusPanel{"", 50}});
    PanelPLButtons.Align.set(TAlign::alBottom);
    PanelPLButtons.Height.set(28);
    SearchBox1.Align.set(TAlign::alClient);
    SearchBox1.TextHint.set("Поиск");
    const ToolButton playlistButtons[] = {
        {&SpeedButtonControlPL, "Управление плейлистами", biPlaylists},
        {&SpeedButtonAddToPL, "Добавить в плейлист", biAdd},
        {&SpeedButtonDelFromPL, "Удалить из плейлиста", biDelete},
        {&SpeedButtonSortPL, "Сортировать плейлист", biSort},
        {&SpeedButtonOther, "Разное", biMore},
    };
    for (const auto& t : playlistButtons) {
        t.button->Align.set(TAlign::alRight);
        t.button->Width.set(28);
        t.button->Hint.set(t.hint);
        t.button->ImageIndex.set(t.image);
    }
}

void TForm1::buildMenus() {
    // The five themes are radio items in group 1, and ThemeAuto starts ticked.
    for (TMenuItem* theme : {&ThemeAuto, &ThemeLight, &ThemeDark, &ThemeSky, &ThemeLuna}) {
        theme->RadioItem.set(true);
        theme->GroupIndex.set(1);
        ThemeMenu.Add(theme);
    }
    ThemeAuto.Checked.set(true);
    for (TMenuItem* item : {&ThemeMenu, &LanguageMenu, &OptionMenu, &FileInfoMenu, &CheckUpdateMenu, &AboutMenu})
        PopupMenu_General.Add(item);
    // FormCreate enables them once their windows are hooked in.
    AboutMenu.Enabled.set(false);
    CheckUpdateMenu.Enabled.set(false);

    // The version line is only a caption, filled at run time, and cannot be clicked.
    Version.Enabled.set(false);
    for (TMenuItem* item : {&Version, &N1, &ShowMainWindowTryMenu, &N2, &PlayTryMenu, &PauseTryMenu, &StopTryMenu,
                            &NextTryMenu, &PrevTryMenu, &N3, &OptionTryMenu, &N4, &ExitTryMenu})
        PopupMenuTray.Add(item);
    TrayIcon1.PopupMenu = &PopupMenuTray;
    // Exit from the tray closes the window.
    ExitTryMenu.OnClick = [this] { Close(); };

    for (TMenuItem* item : {&AddPLMenu, &OpenPLMenu, &N5, &UpdateListPLMenu, &N6, &DelPLMenu, &SavePLMenu,
                            &ExportPLMenu, &N7, &ManagerPLMenu})
        PopupMenuPL.Add(item);

    // These items carry message texts only: they are hidden and placed in a menu that is never
    // opened, so that language files translate them by name.
    for (TMenuItem* item : {&LangQuestionDelFile,
                            &LangQuestionCleanStori,
                            &LangQuestionDelPL,
                            &LangQuestionDelAllPL,
                            &LangQuestionDelFilePL,
                            &LangQuestionCleanList,
                            &LangQuestionCleanDup,
                            &LangQuestionDelNotFile,
                            &LangAddFolder,
                            &LangAddPL,
                            &LangNamePL,
                            &LangQuestionRepCod,
                            &LangAttention,
                            &LangNoBASSDLL,
                            &LanrErrorAudio,
                            &LangDirectX8,
                            &LangSelectFolder,
                            &LangErrorWritingFile,
                            &LangReplaceFile,
                            &LangError,
                            &LangNoStationName,
                            &LangPasteURL,
                            &LangConfirmation,
                            &LangQuestionDelTag,
                            &LangErrorDelData,
                            &LangErrorSaveData,
                            &LangOpenInOrvelin,
                            &LangAddInOrvelin,
                            &LangOnlyWindows}) {
        item->Visible.set(false);
        PopupMenuLanguage.Add(item);
    }
}

void TForm1::Label_ScrollTextClick() {
    // Nothing is copied when there is no desktop service or no current file.
    if (!DesktopService || CurrentFile.empty()) return;
    // A radio stream's "file" is its title, which may hold dots and slashes of its own.
    bool stream = isStream(playingLocation_);
    // A file's path is passed through player::ExtractOnlyFileName before it goes to the clipboard,
    // while a stream's title is copied as it stands.
    DesktopService->CopyTextToClipboard(stream ? CurrentFile : player::ExtractOnlyFileName(CurrentFile));
}

void TForm1::OptionMenuClick() {
    if (!Form2) return;
    // ShowModal returns once the window closes; choosing page 0 only then makes the next opening
    // start on the first page.
    Form2->ShowModal();
    Form2->SelectPage(0);
}

// Example: with widths {40, 300, 40, 40} and a grid 500 pixels wide, column 1 becomes 500 - 40 -
// 40 - 20 = 400, the 20 being left for the scroll bar. Column 3 is not subtracted, and a narrow
// grid clamps column 1 at 0.
void TForm1::FormResize() {
    const auto& widths = StringGrid1.ColWidths();
    // Skips a grid with fewer than three columns, or one that has not been laid out yet (width 0).
    if (widths.size() < 3 || StringGrid1.Width() <= 0) return;
    auto w = widths;
    w[1] = std::max(0, StringGrid1.Width() - w[0] - w[2] - 20);
    StringGrid1.ColWidths.set(std::move(w));
}

// Fits columns 0 and 2 to their contents, then lets FormResize give column 1 the rest. Only column
// 2 is right-aligned.
void TForm1::AlignColumns() {
    StringGrid1.ColAlignments.set(
        {TAlignment::taLeftJustify, TAlignment::taLeftJustify, TAlignment::taRightJustify, TAlignment::taLeftJustify});
    auto w = StringGrid1.ColWidths();
    // Pads the width list to ColCount with the default width of 40, so that indexes 0 and 2 exist
    // even when fewer widths were stored.
    w.resize(size_t(StringGrid1.ColCount()), StringGrid1.DefaultColWidth());
    w[0] = player::ColumnWidthAlign(StringGrid1, 0);
    w[2] = player::ColumnWidthAlign(StringGrid1, 2);
    StringGrid1.ColWidths.set(std::move(w));
    FormResize();
}

}  // namespace ui
