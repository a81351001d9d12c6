// The settings window: its layout, the engine's start, reading and writing
// the options, the tree of pages and the buttons. The pages' behaviours are
// in tform2_general.cpp, tform2_equalizer.cpp and tform2_hotkeys.cpp.
#include "ui/tform2.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "app/inifile.h"
#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "player/playbackmath.h"
#include "ui/tform1.h"

namespace ui {

namespace {
// The section of the settings file that holds every value read and written here.
constexpr const char* kOption = "Option";
// Key codes that FormShortCut handles itself: Escape closes the window, and Enter confirms or sets
// a shortcut field.
constexpr uint16_t kKeyEnter = 0x0D, kKeyEscape = 0x1B;
}  // namespace

// Builds the window: the layout comes first, then every handler, so later reads of the settings
// file meet bound controls. applyAllHotKeys runs here with the fields' current keys, and
// LoadNastr2 runs it again after reading the stored ones.
TForm2::TForm2(TApplication& app, audio::Engine& engine, TForm1& form1)
    : TForm(app, "Form2"), engine_(engine), form1_(form1) {
    Caption.set("Настройки");
    KeyPreview.set(true);
    // The header follows the tree, the labels of the shortcut fields their hints.
    RuntimeTextComponents = {"LabelInfo"};
    // Each component whose name starts with "LabelHotKey_" joins the list after LabelInfo.
    for (TComponent* c : Components())
        if (c->Name().starts_with("LabelHotKey_")) RuntimeTextComponents.push_back(c->Name());
    layOut();
    chEqualizer.Hint.set("Включить/Выключить эквалайзер");
    // The two messages are kept as hidden items of PopupMenuMessages.
    for (TMenuItem* message : {&LangHotKeyTaken, &LangHotKeyModifiers}) {
        message->Visible.set(false);
        PopupMenuMessages.Add(message);
    }

    ShowCoverArts.OnClick = [this] { ShowCoverArtsClick(); };
    CheckBox_ShowPL.OnClick = [this] { CheckBox_ShowPLClick(); };
    CheckBox_LinesPL.OnClick = [this] { CheckBox_LinesPLClick(); };
    TrayIcon.OnClick = [this] { TrayIconClick(); };
    CheckBoxColorTrayIcon.OnClick = [this] { CheckBoxColorTrayIconClick(); };
    CheckBoxFolderMenu.OnClick = [this] { CheckBoxFolderMenuClick(); };
    PlayerWindowCenter.OnClick = [this] { PlayerWindowCenterClick(); };
    RandomTrack.OnClick = [this] { RandomTrackClick(); };
    RepeatSong.OnClick = [this] { RepeatSongClick(); };
    chEqualizer.OnClick = [this] { chEqualizerClick(); };
    ProgressBox.OnClick = [this] { ProgressBoxClick(); };
    RadioButton_Player.OnClick = [this] { VolumeRadioClick(); };
    RadioButton_System.OnClick = [this] { VolumeRadioClick(); };
    for (TRadioButton* mode : {&RadioButton_RGOff, &RadioButton_RGTrack, &RadioButton_RGAlbum})
        mode->OnClick = [this] { ReplayGainChange(); };
    CheckBox_RGClip.OnClick = [this] { ReplayGainChange(); };
    ComboBox_RGPreAmp.OnChange = [this] { ReplayGainChange(); };
    ComboBox_RGWithout.OnChange = [this] { ReplayGainChange(); };

    boxEQSelect.OnChange = [this] { boxEQSelectChange(); };
    auto sliders = EQSliders();
    // The band index is captured by value, so each slider reports its own band to TrackBarChange.
    for (size_t band = 0; band < sliders.size(); ++band) {
        TTrackBar& bar = *sliders[band];
        bar.OnChange = [this, band] { TrackBarChange(band); };
        // This is the same drag scheme as the main window's bars: a left press records the slider
        // in dragSlider_, moves over it repeat the press at the new y, and any release clears it.
        bar.OnMouseDown = [this, &bar](TMouseButton b, TShiftState, int, int y) { sliderMouseDown(bar, b, y); };
        bar.OnMouseMove = [this, &bar](TShiftState, int, int y) {
            if (dragSlider_ == &bar) sliderMouseDown(bar, TMouseButton::mbLeft, y);
        };
        bar.OnMouseUp = [this](TMouseButton, TShiftState, int, int) { dragSlider_ = nullptr; };
        // Turning the wheel up lowers the position, which moves the thumb up.
        bar.OnMouseWheel = [&bar](int delta, int, int) {
            bar.Position.set(player::TrackBarWheelPosition(bar.Position(), -delta));
        };
    }
    // Each box is paired with its effect flag, and effectClick receives both.
    chFlange.OnClick = [this] { effectClick(chFlange, seFlange); };
    chChorus.OnClick = [this] { effectClick(chChorus, seChorus); };
    chEcho.OnClick = [this] { effectClick(chEcho, seEcho); };
    chReverb.OnClick = [this] { effectClick(chReverb, seReverb); };
    BassEF.OnClick = [this] { effectClick(BassEF, seBass); };
    RotateEF.OnClick = [this] { RotateEFClick(); };

    // Each field passes itself, so HotKeyChange knows which command's key changed.
    for (THotKey* key : HotKeys()) key->OnChange = [this, key] { HotKeyChange(*key); };
    Button_Reset2.OnClick = [this] { Button_Reset2Click(); };
    // The main window's menus have the keys before any settings are read.
    applyAllHotKeys();

    TreeViewMenu.OnChange = [this] { TreeViewMenuChange(); };
    ButtonOKSettings.OnClick = [this] { ButtonOKSettingsClick(); };
    ButtonCancelSettings.OnClick = [this] { ButtonCancelSettingsClick(); };
    OnShortCut = [this](uint16_t key, TShiftState shift, bool& handled) { FormShortCut(key, shift, handled); };
    // Whenever the window shows, the tree's entry decides the page.
    OnShow = [this] { TreeViewMenuChange(); };
    // After a language change the shortcut labels are rebuilt and the header is set again from the
    // selected entry.
    OnTranslated = [this] {
        hotKeyLabels();
        TreeViewMenuChange();
    };
}

TForm2::~TForm2() = default;

// Fixes both the client size and the minimum size at 720 by 520 and turns the pages into tree
// entries. One top-level entry is made per page, in page order, and the tabs are hidden, so the
// tree is the only way to change page and an entry's place matches its page index.
void TForm2::layOut() {
    ClientWidth.set(720);
    ClientHeight.set(520);
    MinWidth.set(720);
    MinHeight.set(520);
    PanelButtons.Align.set(TAlign::alBottom);
    PanelButtons.Height.set(44);
    ButtonOKSettings.SetBounds(524, 8, 88, 28);
    ButtonOKSettings.Default.set(true);
    ButtonCancelSettings.SetBounds(620, 8, 88, 28);
    TreeViewMenu.Align.set(TAlign::alLeft);
    TreeViewMenu.Width.set(150);
    std::vector<TTreeNode> entries;
    for (TTabSheet* page : PageControlOptions.Pages()) {
        entries.push_back(TTreeNode{page->Caption(), {}});
        page->TabVisible.set(false);
    }
    TreeViewMenu.Items.set(std::move(entries));
    PanelPages.Align.set(TAlign::alClient);
    LabelInfo.Align.set(TAlign::alTop);
    LabelInfo.Height.set(32);
    LabelInfo.Alignment.set(TAlignment::taRightJustify);
    LabelInfo.Font.set(TFont{"Tahoma", 12, true});
    PageControlOptions.Align.set(TAlign::alClient);

    layOutGeneral();
    layOutEqualizer();
    layOutHotKeys();
    layOutPlugins();
}

// Each group is 28 high plus 25 per box. Main, with four boxes, is 128 high from top 4 and ends at
// 132, above Automation at 136. Automation's three boxes make it 103 high, ending at 239 above the
// tray group at 243. Integration's one box gives 53, ending at 57 above Window position at 64.
void TForm2::layOutGeneral() {
    // Two columns of groups over the tray's group, whose texts are the longest;
    // each box one row.
    struct Group {
        TGroupBox* box;
        const char* caption;
        int left, top, width;
        std::vector<TCheckBox*> boxes;
    };
    const Group groups[] = {
        {&GroupBoxMain, "Основные", 8, 4, 300, {&ShowCoverArts, &CheckBox_ShowPL, &ProgressBox, &CheckBox_LinesPL}},
        {&GroupBoxAutomation, "Автоматика", 8, 136, 300, {&AutoNext, &RandomTrack, &RepeatSong}},
        {&GroupBoxIntegration, "Интеграция", 316, 4, 244, {&CheckBoxFolderMenu}},
        {&GroupBoxWindowPosition, "Позиция окна", 316, 64, 244, {&PlayerWindowCenter}},
        {&GroupBoxTray,
         "Область уведомлений",
         8,
         243,
         552,
         {&TrayIcon, &TrayIconMinimize, &BaloonWindow, &CheckBoxColorTrayIcon}},
    };
    for (const Group& g : groups) {
        g.box->Caption.set(g.caption);
        int rows = static_cast<int>(g.boxes.size());
        g.box->SetBounds(g.left, g.top, g.width, 28 + rows * 25);
        // Each box sits 2 + 25·i from the group's top, 10 in from the left, and 16 narrower than
        // the group.
        for (int i = 0; i < rows; ++i) g.boxes[static_cast<size_t>(i)]->SetBounds(10, 2 + i * 25, g.width - 16, 24);
    }
    // Kept for the settings file; nothing of the window uses it.
    TaskTrackGo.Visible.set(false);
    TrayIconMinimize.Enabled.set(false);
}

// The header labels sit over the grid's columns. The columns are sized now and again whenever the
// grid's width changes.
void TForm2::layOutPlugins() {
    PanelPlugHeader.Align.set(TAlign::alTop);
    PanelPlugHeader.Height.set(20);
    // Above their columns; the last one also spans the grid's scroll bar.
    LabelPlugName.Align.set(TAlign::alLeft);
    LabelPlugName.Width.set(90);
    LabelPlugDescription.Align.set(TAlign::alClient);
    LabelPlugVersion.Align.set(TAlign::alRight);
    LabelPlugVersion.Width.set(80);
    LabelPlugExtensions.Align.set(TAlign::alRight);
    LabelPlugExtensions.Width.set(110);
    LabelPlugAvailable.Align.set(TAlign::alRight);
    LabelPlugAvailable.Width.set(90);
    StringGridPlug.Align.set(TAlign::alClient);
    StringGridPlug.DefaultRowHeight.set(20);
    StringGridPlug.GridLineWidth.set(1);
    plugColumns();
    StringGridPlug.Width.observe([this](const int&) { plugColumns(); });
}

// The four fixed columns and a 20-pixel scroll bar allowance leave the rest to the description,
// which keeps at least 80. A 600-wide grid gives 600 - 90 - 80 - 110 - 70 - 20 = 230; a 400-wide
// grid would give 30 and gets 80.
void TForm2::plugColumns() {
    // The description takes what the others and the scroll bar leave.
    constexpr int name = 90, version = 80, extensions = 110, available = 70, scrollBar = 20;
    int description = std::max(80, StringGridPlug.Width() - name - version - extensions - available - scrollBar);
    StringGridPlug.ColWidths.set({name, description, version, extensions, available});
}

// Shows a message and returns false when the engine's version shifted right by 16 is not 0x0204,
// or when Init fails on the given device at 44100 Hz; an Init failure's code is logged with its
// description. On success the engine is started, the float DSP and network settings are applied
// and the add-ons loaded. The settings file is read only if it exists, so without it the defaults
// stay. The first page is selected last.
bool TForm2::FormCreate(int device) {
    const std::string& title = form1_.LangError.Caption();
    if ((audio::Engine::GetVersion() >> 16) != 0x0204) {
        Application().dialogs().MessageBox(form1_.LangNoBASSDLL.Caption(), title, MB_ICONERROR);
        return false;
    }
    engine_.SetConfig(audio::CONFIG_FLOATDSP, 1);
    if (!engine_.Init(device, 44100, audio::UNICODE)) {
        int code = audio::Engine::ErrorGetCode();
        common::log::error("ui.audio", "the audio engine did not start: ", code, " (", audio::describe(code), ")");
        Application().dialogs().MessageBox(form1_.LanrErrorAudio.Caption(), title, MB_ICONERROR);
        return false;
    }
    engine_.Start();
    BASS_SetDefaultSoundEffect(seFlange | seChorus | seEcho | seReverb | seEqualizer);
    audio::Info info;
    // An older DirectSound version only raises a warning, and startup goes on.
    if (engine_.GetInfo(info) && info.dsver < 8) Error(form1_.LangDirectX8.Caption());
    engine_.SetConfig(audio::CONFIG_NET_PLAYLIST, 1);
    engine_.SetConfig(audio::CONFIG_NET_PREBUF, 1000);
    engine_.SetConfig(audio::CONFIG_NET_BUFFER, 1000);
    engine_.SetConfig(audio::CONFIG_NET_TIMEOUT, 5000);
    engine_.SetConfig(audio::CONFIG_BUFFER, 1000);
    FillPlugins();
    if (common::fileExists(form1_.Paths().PortablePath())) LoadNastr2();
    SelectPage(0);
    TreeViewMenu.Focused.set(true);
    return true;
}

void TForm2::FillPlugins() {
    std::vector<std::string> cells;
    const std::vector<audio::AddOnInfo> addOns = engine_.AddOns();
    for (const audio::AddOnInfo& addOn : addOns) {
        // A handle is pushed even when loading fails, so PluginHandles holds one entry per add-on,
        // in the add-ons' order.
        PluginHandles.push_back(engine_.PluginLoad(addOn.name, audio::UNICODE));
        if (!PluginHandles.back()) {
            int code = audio::Engine::ErrorGetCode();
            // A family this build has no decoder for is expected to refuse.
            common::log::line(addOn.available ? common::log::Level::warning : common::log::Level::info, "ui.audio",
                              "add-on ", addOn.name, " not loaded: ", code, " (", audio::describe(code), ")");
        }
        std::string extensions;
        // Extensions are joined with ", ": {"a", "b"} becomes "a, b", and none gives an empty
        // cell.
        for (const std::string& e : addOn.extensions) extensions += (extensions.empty() ? "" : ", ") + e;
        // Refused add-ons are listed too: the grid tells what this build can play.
        cells.insert(cells.end(),
                     {addOn.name, addOn.description, addOn.version, extensions, addOn.available ? "\u2713" : "\u2717"});
    }
    // Five cells per add-on, in row order, so the row count is the add-on count.
    StringGridPlug.SetContent(static_cast<int>(addOns.size()), std::move(cells));
}

// Reads the options from the portable settings file, then runs each behaviour once. A failed read
// leaves every option as it is, and a boolean missing from the file reads as false. The folder
// menu box follows whether the service reports the menu as registered, not the file.
void TForm2::LoadNastr2() {
    app::TMemIniFile ini(form1_.Paths().PortablePath());
    if (ini.ReadFailed()) {
        common::log::warn("ui.settings", "the settings could not be read: the options stay as they are");
        return;
    }
    auto load = [&](TCheckBox& box) { box.Checked.set(ini.ReadBool(kOption, box.Name(), false)); };

    // What is there decides; the box's own handler then has nothing to write.
    FPrevEmbedMenuState = FolderMenuService && FolderMenuService->Registered();
    CheckBoxFolderMenu.Checked.set(FPrevEmbedMenuState);

    for (TCheckBox* box : {&PlayerWindowCenter, &ProgressBox, &RandomTrack, &TaskTrackGo, &AutoNext, &BaloonWindow,
                           &TrayIcon, &TrayIconMinimize, &CheckBox_LinesPL, &CheckBox_ShowPL})
        load(*box);
    // The stored width applies only when the playlist is shown, and it defaults to the main
    // window's current width; with the playlist hidden it is 600.
    RememberedWidth = CheckBox_ShowPL.Checked() ? ini.ReadInteger(kOption, "Width", form1_.Width()) : 600;
    load(CheckBoxColorTrayIcon);
    load(ShowCoverArts);
    // Saved with the others, so read with them: the repeat mode survives a restart.
    load(RepeatSong);
    RadioButton_Player.Checked.set(ini.ReadBool(kOption, RadioButton_Player.Name(), false));
    RadioButton_System.Checked.set(ini.ReadBool(kOption, RadioButton_System.Name(), false));

    // The equalizer: the stored slider positions must not select "Custom"
    // on their way, and the stored preset, applied last, has the final word.
    ApplyingPreset = true;
    load(chEqualizer);
    boxEQSelect.SelectIndex(ini.ReadInteger(kOption, boxEQSelect.Name(), boxEQSelect.ItemIndex()));
    for (TTrackBar* bar : EQSliders()) bar->Position.set(ini.ReadInteger(kOption, bar->Name(), bar->Position()));
    for (TCheckBox* box : {&chFlange, &chChorus, &chEcho, &chReverb, &BassEF, &RotateEF}) load(*box);
    chEqualizerClick();
    boxEQSelectChange();

    // A mode never stored, or stored as none, is off.
    RadioButton_RGTrack.Checked.set(ini.ReadBool(kOption, RadioButton_RGTrack.Name(), false));
    RadioButton_RGAlbum.Checked.set(ini.ReadBool(kOption, RadioButton_RGAlbum.Name(), false));
    // When neither mode was stored as true, Off is checked.
    if (!RadioButton_RGTrack.Checked() && !RadioButton_RGAlbum.Checked()) RadioButton_RGOff.Checked.set(true);
    // Clipping defaults to on when it was never stored.
    CheckBox_RGClip.Checked.set(ini.ReadBool(kOption, CheckBox_RGClip.Name(), true));
    for (TComboBox* box : {&ComboBox_RGPreAmp, &ComboBox_RGWithout}) {
        const int dB = ini.ReadInteger(kOption, box->Name(), 0);
        // A value beyond kReplayGainPreAmpLimit in either direction is logged together with its
        // clamped value; SelectPreAmp still receives the stored dB.
        if (std::abs(dB) > player::kReplayGainPreAmpLimit)
            common::log::warn("ui.settings", box->Name(), " of ", dB, " dB is out of range: ",
                              std::clamp(dB, -player::kReplayGainPreAmpLimit, player::kReplayGainPreAmpLimit), " dB");
        SelectPreAmp(*box, dB);
    }
    ReplayGainChange();

    std::vector<THotKey*> keys = HotKeys();
    for (THotKey* key : keys) {
        int value = ini.ReadInteger(kOption, key->Name(), key->HotKey());
        // A stored value outside 0..0xFFFF is ignored, and the field keeps its current key.
        if (value >= 0 && value <= 0xFFFF) key->HotKey.set(static_cast<TShortCut>(value));
    }
    // A key stored for two commands (a file edited by hand) stays with the first.
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (keys[i]->HotKey() != 0 && keys[i]->HotKey() == keys[j]->HotKey()) {
                // Because j < i, of two fields with the same nonzero key the one earlier in
                // HotKeys() keeps it: fields 0 and 2 both holding Ctrl+N leave 0 with the key and
                // 2 cleared. A key of 0 never counts as a clash.
                common::log::warn("ui.settings", keys[i]->Name(), " has the key of ", keys[j]->Name(), ": cleared");
                keys[i]->HotKey.set(0);
            }
    // This runs after the clearing, so a duplicate key is never applied.
    applyAllHotKeys();

    // Timer_TaskTrackGo is stopped on every load.
    form1_.Timer_TaskTrackGo.Enabled.set(false);
    // Each behaviour once more, whether its box changed or not.
    RandomTrackClick();
    TrayIconClick();
    CheckBoxColorTrayIconClick();
    CheckBox_LinesPLClick();
    CheckBox_ShowPLClick();
    ShowCoverArtsClick();
    RepeatSongClick();
    // VolumeRadioClick runs only when one of the two radio buttons was stored as checked.
    if (RadioButton_Player.Checked() || RadioButton_System.Checked()) VolumeRadioClick();
}

// Writes every option to the portable settings file and flushes it with UpdateFile. Before that,
// if the folder menu box differs from the last applied state, the menu is registered or
// unregistered and the new state recorded.
void TForm2::SaveNastr2() {
    // Normally the box's click has done this already.
    if (CheckBoxFolderMenu.Checked() != FPrevEmbedMenuState) {
        if (CheckBoxFolderMenu.Checked()) RegisterContextMenu();
        else UnregisterContextMenu();
        FPrevEmbedMenuState = CheckBoxFolderMenu.Checked();
    }
    app::TMemIniFile ini(form1_.Paths().PortablePath());
    for (TCheckBox* box : {&PlayerWindowCenter, &ProgressBox, &RandomTrack, &TaskTrackGo, &AutoNext, &chEqualizer,
                           &RepeatSong, &ShowCoverArts, &BaloonWindow, &TrayIcon, &TrayIconMinimize, &CheckBox_LinesPL,
                           &CheckBox_ShowPL, &CheckBoxColorTrayIcon})
        ini.WriteBool(kOption, box->Name(), box->Checked());
    ini.WriteBool(kOption, RadioButton_Player.Name(), RadioButton_Player.Checked());
    ini.WriteBool(kOption, RadioButton_System.Name(), RadioButton_System.Checked());
    for (TCheckBox* box : {&chFlange, &chChorus, &chEcho, &chReverb, &BassEF, &RotateEF})
        ini.WriteBool(kOption, box->Name(), box->Checked());
    // The preset is stored as its list index, which LoadNastr2 reads back through SelectIndex.
    ini.WriteInteger(kOption, boxEQSelect.Name(), boxEQSelect.ItemIndex());
    for (TRadioButton* mode : {&RadioButton_RGOff, &RadioButton_RGTrack, &RadioButton_RGAlbum})
        ini.WriteBool(kOption, mode->Name(), mode->Checked());
    ini.WriteBool(kOption, CheckBox_RGClip.Name(), CheckBox_RGClip.Checked());
    // The pre-amp combos are stored as dB values from PreAmpOf, the form LoadNastr2 passes to
    // SelectPreAmp.
    ini.WriteInteger(kOption, ComboBox_RGPreAmp.Name(), PreAmpOf(ComboBox_RGPreAmp));
    ini.WriteInteger(kOption, ComboBox_RGWithout.Name(), PreAmpOf(ComboBox_RGWithout));
    for (TTrackBar* bar : EQSliders()) ini.WriteInteger(kOption, bar->Name(), bar->Position());
    for (THotKey* key : HotKeys()) ini.WriteInteger(kOption, key->Name(), key->HotKey());
    ini.UpdateFile();
}

// Shows the message in a warning box titled with the application's title.
void TForm2::Error(const std::string& message) {
    Application().dialogs().MessageBox(message, Application().Title(), MB_ICONWARNING);
}

// An index outside the tree's top-level entries is ignored. Otherwise the selection, the page of
// the same index and the header text all follow it.
void TForm2::SelectPage(int index) {
    const auto& entries = TreeViewMenu.Items();
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    TreeViewMenu.Selected.set({index});
    PageControlOptions.ActivePageIndex.set(index);
    LabelInfo.Caption.set(entries[static_cast<size_t>(index)].Text);
}

// Entries are numbered depth-first, a parent before its children: a tree A(A1), B gives A = 0, A1
// = 1 and B = 2, so selecting B shows page 2. Each entry carries its path of child indexes, which
// is compared with the tree's selected path; no match leaves the page unchanged.
void TForm2::TreeViewMenuChange() {
    // The page of an entry is the entry's place when the whole tree is read top to bottom.
    std::vector<std::pair<std::vector<int>, std::string>> entries;
    // The path is passed by value, so each level pushes and pops on its own copy.
    std::function<void(const std::vector<TTreeNode>&, std::vector<int>)> read = [&](const auto& nodes, auto path) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            path.push_back(static_cast<int>(i));
            entries.emplace_back(path, nodes[i].Text);
            read(nodes[i].Children, path);
            path.pop_back();
        }
    };
    read(TreeViewMenu.Items(), {});
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first != TreeViewMenu.Selected()) continue;
        PageControlOptions.ActivePageIndex.set(static_cast<int>(i));
        LabelInfo.Caption.set(entries[i].second);
    }
}

// The window closes first, then its own options and the main window's are written.
void TForm2::ButtonOKSettingsClick() {
    Close();
    SaveNastr2();
    form1_.SaveNastr();
}

// Cancel only closes the window and reads the file again; nothing is written.
void TForm2::ButtonCancelSettingsClick() {
    Close();
    // Reading the options again undoes what was changed, the effects with it.
    LoadNastr2();
}

// Escape always closes the window. Enter in a focused shortcut field becomes that field's key with
// the held modifiers, and HotKeyChange runs only when the set reports a change. Elsewhere Enter
// clicks Cancel when Cancel has the focus and OK otherwise. Any other key is left unhandled.
void TForm2::FormShortCut(uint16_t key, TShiftState shift, bool& handled) {
    if (key == kKeyEscape) {
        handled = true;
        Close();
        return;
    }
    if (key != kKeyEnter) return;
    handled = true;
    for (THotKey* field : HotKeys()) {
        if (!field->Focused()) continue;
        TShortCut enter =
            kKeyEnter | (shift & ssShift ? scShift : 0) | (shift & ssCtrl ? scCtrl : 0) | (shift & ssAlt ? scAlt : 0);
        if (field->HotKey.set(enter)) HotKeyChange(*field);
        return;
    }
    if (ButtonCancelSettings.Focused()) ButtonCancelSettings.OnClick();
    else ButtonOKSettings.OnClick();
}

}  // namespace ui
