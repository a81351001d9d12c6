// The transport's controls: buttons, bars, the time display, the keys, and
// the labels that describe the playing file.
#include "common/files.h"
#include "common/text.h"
#include "player/addmedia.h"
#include "player/duration.h"
#include "player/m3u.h"
#include "player/playbackmath.h"
#include "tags/facade/tagslibrary.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

namespace ui {

namespace {
// Arrow key codes that FormShortCut turns into a one-step move of the seek bar.
constexpr uint16_t kKeyLeft = 0x25, kKeyRight = 0x27;
// The function key range that stays a shortcut even while the search box has the focus.
constexpr uint16_t kKeyF1 = 0x70, kKeyF24 = 0x87;
}  // namespace

// Each control's event is routed to its handler here. The four track bars share one drag scheme: a
// left press in trackBarMouseDown records the bar in dragBar_, each mouse move over that same bar
// repeats the press at the new x, and a release on any of them clears dragBar_.
void TForm1::bindTransport() {
    PlayButton.OnClick = [this] { MenuPlaySG(); };
    PauseButton.OnClick = [this] { PauseMusic(); };
    StopButton.OnClick = [this] { StopMusic(); };
    PrevButton.OnClick = [this] { PreviousFile(); };
    NextButton.OnClick = [this] { NextFileSG(); };
    PlayTryMenu.OnClick = [this] { PlayMusicSG(); };
    PauseTryMenu.OnClick = [this] { PauseMusic(); };
    StopTryMenu.OnClick = [this] { StopMusic(); };
    NextTryMenu.OnClick = [this] { NextFileSG(); };
    PrevTryMenu.OnClick = [this] { PreviousFile(); };
    SoundButton.OnClick = [this] { SoundButtonClick(); };
    RandomButton.OnClick = [this] { RandomButtonClick(); };
    RepeatButton.OnClick = [this] { RepeatButtonClick(); };
    StatusBarTime.OnClick = [this] { StatusBarTimeClick(); };
    Timer_Play.OnTimer = [this] { Timer_PlayTimer(); };
    Timer_Radio.OnTimer = [this] { Timer_RadioTimer(); };
    barSeek.OnChange = [this] { barSeekChange(); };
    barVolume.OnChange = [this] { barVolumeChange(); };
    barVolumeSys.OnChange = [this] { barVolumeSysChange(); };
    balanceBar.OnChange = [this] { balanceBarChange(); };
    for (TTrackBar* bar : {&barSeek, &barVolume, &barVolumeSys, &balanceBar}) {
        // Each lambda captures its own bar pointer, so one set of handlers serves all four bars.
        bar->OnMouseDown = [this, bar](TMouseButton b, TShiftState, int x, int) { trackBarMouseDown(*bar, b, x); };
        bar->OnMouseMove = [this, bar](TShiftState, int x, int) {
            // A move with no left press recorded on this bar does nothing, so hovering never
            // changes a position.
            if (dragBar_ == bar) trackBarMouseDown(*bar, TMouseButton::mbLeft, x);
        };
        bar->OnMouseUp = [this](TMouseButton, TShiftState, int, int) { dragBar_ = nullptr; };
        bar->OnMouseWheel = [this, bar](int delta, int, int) { trackBarMouseWheel(*bar, delta); };
    }
    StringGrid1.OnDblClick = [this] { PlayMusicSG(); };
    // Picking a row takes its location from column 3 only while the channel is stopped; while a
    // file plays or is paused, moving through the grid leaves the current file alone. Row -1, no
    // selection, is skipped.
    StringGrid1.OnSelectCell = [this] {
        if (ChannelActivity() == audio::ACTIVE_STOPPED && StringGrid1.Row() >= 0)
            takeLocation(StringGrid1.Cell(3, StringGrid1.Row()));
    };
    OnShortCut = [this](uint16_t key, TShiftState shift, bool& handled) { FormShortCut(key, shift, handled); };
}

// Builds the bit rate, sample rate and size texts from the current channel and file. Bit rate
// comes from player::AverageKbps over the stream's file byte count and its length in seconds, and
// a failed length query makes the seconds 0. A failed info query passes 0 to SampleRateText, and a
// negative file size is shown as 0 bytes.
TForm1::TTechTexts TForm1::techTexts() {
    TTechTexts t;
    audio::ChannelInfo info;
    bool haveInfo = engine_.ChannelGetInfo(CurrentChannel, info);
    audio::QWord fileBytes = engine_.StreamGetFilePosition(CurrentChannel, audio::FILEPOS_END);
    audio::QWord length = engine_.ChannelGetLength(CurrentChannel, audio::POS_BYTE);
    double seconds = length == audio::kFail64 ? 0 : engine_.ChannelBytes2Seconds(CurrentChannel, length);
    // Tracker music has no file position: its rate shows as 0.
    int kbps = fileBytes == audio::kFail64 ? 0 : player::AverageKbps(static_cast<int64_t>(fileBytes), seconds);
    t.kbps = std::to_string(kbps) + " kbps";
    t.rate = player::SampleRateText(haveInfo ? info.freq : 0) + " kHz";
    t.size = player::FormatByteSize(std::max<int64_t>(0, player::FileSizeOf(CurrentFile)));
    return t;
}

// Writes the techTexts strings into the three captions, then labels the channel Mono when it
// reports fewer than two channels and Stereo otherwise.
void TForm1::TechnicalLabels() {
    TTechTexts t = techTexts();
    kbpsCaption.Caption.set(t.kbps);
    HzCaption.Caption.set(t.rate);
    SizeCaption.Caption.set(t.size);
    audio::ChannelInfo info;
    engine_.ChannelGetInfo(CurrentChannel, info);
    Label_Stereo.Caption.set(info.chans < 2 ? "Mono" : "Stereo");
}

// Column 1 of StringGrid1 holds a row's title and column 3 its location; playingRow_ is checked
// against the row count before any cell is read.
void TForm1::setPlayingRowTitle(const std::string& title) {
    // Only while that row still names the file: the grid may have changed under it.
    if (playingRow_ >= 0 && playingRow_ < StringGrid1.RowCount() && StringGrid1.Cell(3, playingRow_) == CurrentFile)
        StringGrid1.SetCell(1, playingRow_, title);
}

// Cue-sheet tracks take their own path. For a plain file, loaded tags fill the Tag fields, the
// labels, the tray hint and the row title, and ScrollTitle runs "*** :: artist - title :: album ::
// genre :: year :: size, rate, kbps :: ***". When the tags are not loaded, or artist and title are
// both empty, everything falls back to the file name alone.
void TForm1::showTitle() {
    if (CurrentTrack) {
        showTrackTitle();
        return;
    }
    const tags::TTags& t = PlayingTags();
    TTechTexts tech = techTexts();
    const std::string tail = tech.size + ", " + tech.rate + ", " + tech.kbps + " :: ***";
    if (t.Loaded) {
        TagArtist = t.GetText("ARTIST");
        TagTitle = t.GetText("TITLE");
        TagAlbum = t.GetText("ALBUM");
        TagYear = t.GetText("YEAR");
        TagGenre = t.GetText("GENRE");
        ScrollTitle = "*** :: " + TagArtist + " - " + TagTitle + " :: " + TagAlbum + " :: " + TagGenre +
                      " :: " + TagYear + " :: " + tail;
        Label_Artist.Caption.set(TagArtist);
        Label_Title.Caption.set(TagTitle);
        Label_Year.Caption.set(TagYear);
        TrayIcon1.Hint.set(TagArtist + " - " + TagTitle);
        // The row's title follows the tag scan's rule: a title without an artist is just the title.
        setPlayingRowTitle(player::MediaTitle(t, true, CurrentFile));
        // Tags with neither artist nor title fall through, so what was just set is overwritten
        // with the file name below.
        if (!(TagArtist + TagTitle).empty()) return;
    }
    // Clearing the tag fields keeps the previous file's tags out of the captions and out of the
    // next ScrollTitle.
    for (TLabel* l : {&Label_Artist, &Label_Title, &Label_Year}) l->Caption.set("");
    TagArtist.clear(), TagTitle.clear(), TagAlbum.clear(), TagYear.clear(), TagGenre.clear();
    std::string name = player::ExtractOnlyFileName(CurrentFile);
    ScrollTitle = "*** :: " + name + " :: " + tail;
    Label_Artist.Caption.set(name);
    TrayIcon1.Hint.set(name);
    setPlayingRowTitle(name);
}

// Sheet data comes from TCueLookup. When it has no entry, the playing row is parsed instead, but
// only while its column 3 still equals playingLocation_; otherwise performer and title stay empty.
void TForm1::showTrackTitle() {
    // The sheet names the track; the album's file fills in what the sheet leaves out.
    player::TCueTrackInfo info;
    if (auto found = player::TCueLookup().Find(*CurrentTrack)) {
        info = *found;
    } else if (playingRow_ >= 0 && StringGrid1.Cell(3, playingRow_) == playingLocation_) {
        // The sheet is gone: the row's "Performer - Title" is all there is.
        const std::string& title = StringGrid1.Cell(1, playingRow_);
        // The split is at the first " - ": "Artist - Song" gives performer "Artist" and title
        // "Song", while "Song" alone gives an empty performer and the whole trimmed text as the
        // title.
        size_t dash = title.find(" - ");
        info.performer = dash == std::string::npos ? std::string() : common::trimmed(title.substr(0, dash));
        info.title = common::trimmed(dash == std::string::npos ? title : title.substr(dash + 3));
    }
    const tags::TTags& t = PlayingTags();
    // A sheet value wins; the file's tag is read only when the sheet's value is empty and the tags
    // are loaded. Artist and title never fall back to tags.
    auto orTag = [&](const std::string& value, const char* field) {
        return !value.empty() || !t.Loaded ? value : t.GetText(field);
    };
    TagArtist = info.performer;
    TagTitle = info.title;
    TagAlbum = orTag(info.album, "ALBUM");
    TagYear = orTag(info.date, "YEAR");
    TagGenre = orTag(info.genre, "GENRE");
    TTechTexts tech = techTexts();
    ScrollTitle = "*** :: " + TagArtist + " - " + TagTitle + " :: " + TagAlbum + " :: " + TagGenre + " :: " + TagYear +
                  " :: " + tech.size + ", " + tech.rate + ", " + tech.kbps + " :: ***";
    Label_Artist.Caption.set(TagArtist);
    Label_Title.Caption.set(TagTitle);
    Label_Year.Caption.set(TagYear);
    // Without a performer the hint is the title alone, with no leading " - ".
    TrayIcon1.Hint.set(TagArtist.empty() ? TagTitle : TagArtist + " - " + TagTitle);
}

// Acts only when SeekArmed is set, so a position change made without it does not seek. The channel
// is paused and its volume slid to 0 before the jump. Each bar step is the channel length divided
// by Max, with Max taken as at least 1: a 200000 ms file on a bar of 1000 gives 200 ms per step,
// so position 250 seeks to 50000 ms. The play timer stays off during the seek, so its tick cannot
// move the bar meanwhile.
void TForm1::barSeekChange() {
    if (!SeekArmed) return;
    engine_.ChannelPause(CurrentChannel);
    engine_.ChannelSlideAttribute(CurrentChannel, audio::ATTRIB_VOL, 0, 1000);
    double step = static_cast<double>(ChannelLengthMs()) / std::max(1, barSeek.Max());
    Timer_Play.Enabled.set(false);
    SeekToMs(std::llround(barSeek.Position() * step));
    showTaskbarProgress();
    audioPlay();  // resumes the paused channel and the timer
}

// Bar positions are percents: 50 sets the channel's volume attribute to 0.5. Only a visible bar
// updates the hint, the mute state and the icon, and position 0 counts as muted.
void TForm1::barVolumeChange() {
    engine_.ChannelSetAttribute(CurrentChannel, audio::ATTRIB_VOL, static_cast<float>(barVolume.Position()) / 100);
    if (barVolume.Visible()) {
        barVolume.Hint.set(std::to_string(barVolume.Position()) + "%");
        SoundMuted = barVolume.Position() == 0;
        SoundButton.ImageIndex.set(SoundMuted ? biSoundOff : biSound);
    }
    barVolume.Focused.set(false);
}

// The pan attribute is the position divided by 50: 25 gives 0.5 and -50 gives -1.
void TForm1::balanceBarChange() {
    engine_.ChannelSetAttribute(CurrentChannel, audio::ATTRIB_PAN, static_cast<float>(balanceBar.Position()) / 50);
    balanceBar.Hint.set(std::to_string(balanceBar.Position()) + "%");
    balanceBar.Focused.set(false);
}

// Acts on the system bar when the settings window selects system volume, and on the player bar
// otherwise. Muting stores the position in the matching memo and sets the bar to 0; unmuting
// restores the memo. Example: at 70, one click stores 70 and sets 0, and the next click sets 70
// again.
void TForm1::SoundButtonClick() {
    const bool system = Form2 && Form2->RadioButton_System.Checked();
    TTrackBar& bar = system ? barVolumeSys : barVolume;
    // This is a reference, so the store below writes the form's own memo field.
    int& memo = system ? SystemVolumeMemo : PlayerVolumeMemo;
    if (SoundMuted) {
        SoundButton.ImageIndex.set(biSound);
        bar.Position.set(memo);
        SoundMuted = false;
    } else {
        SoundButton.ImageIndex.set(biSoundOff);
        memo = bar.Position();
        bar.Position.set(0);
        SoundMuted = true;
    }
}

// Flips the checkbox in the settings window; without that window nothing happens.
// RepeatButtonClick does the same for RepeatSong.
void TForm1::RandomButtonClick() {
    if (Form2) Form2->RandomTrack.Checked.set(!Form2->RandomTrack.Checked());
}

void TForm1::RepeatButtonClick() {
    if (Form2) Form2->RepeatSong.Checked.set(!Form2->RepeatSong.Checked());
}

void TForm1::StatusBarTimeClick() {
    // Mode 0 becomes 1 and any other mode becomes 0; FontApply is called after the change.
    TimeMode = TimeMode == 0 ? 1 : 0;
    FontApply();
}

// The right button resets the balance bar to 0. On the system bar it flips the device's mute, but
// only when the device reports a mute state; other bars ignore it. The left button starts a drag
// and moves the bar to the clicked x. The position helpers may return nothing, and then the bar
// stays where it was.
void TForm1::trackBarMouseDown(TTrackBar& bar, TMouseButton button, int x) {
    if (button == TMouseButton::mbRight) {
        if (&bar == &balanceBar) balanceBar.Position.set(0);
        if (&bar == &barVolumeSys && systemVolume_)
            if (std::optional<bool> muted = systemVolume_->Muted()) systemVolume_->SetMuted(!*muted);
        return;
    }
    if (button != TMouseButton::mbLeft) return;
    dragBar_ = &bar;
    if (&bar == &balanceBar) {
        // Only the balance bar passes its Min, so a range that starts below zero is mapped; the
        // other bars pass just Max and Width.
        if (auto p = player::TrackBarClickPositionNoMargin(bar.Min(), bar.Max(), bar.Width(), x)) bar.Position.set(*p);
        return;
    }
    std::optional<int> p = player::TrackBarClickPosition(bar.Max(), bar.Width(), x);
    if (!p) return;
    if (&bar == &barSeek) {
        // The play timer is stopped around the move, so its tick cannot put the bar back before
        // barSeekChange has seeked.
        Timer_Play.Enabled.set(false);
        bar.Position.set(*p);
        Timer_Play.Enabled.set(true);
        return;
    }
    bar.Position.set(*p);
    (&bar == &barVolume ? PlayerVolumeMemo : SystemVolumeMemo) = bar.Position();
}

void TForm1::trackBarMouseWheel(TTrackBar& bar, int delta) {
    bar.Position.set(player::TrackBarWheelPosition(bar.Position(), delta));
}

// Returns true for each media key it acts on and false for any other key, so FormShortCut can go
// on to the arrows. PlayState becomes 1 after a play and 2 after a pause; play-pause chooses by
// whether the channel is playing at that moment.
bool TForm1::mediaKey(uint16_t key) {
    switch (key) {
    case vkMediaNextTrack: NextFileSG(); return true;
    case vkMediaPrevTrack: PreviousFile(); return true;
    case vkMediaStop: StopMusic(); return true;
    case vkPause:
        PauseMusic();
        PlayState = 2;
        return true;
    case vkPlay:
        MenuPlaySG();
        PlayState = 1;
        return true;
    case vkMediaPlayPause:
        if (ChannelActivity() == audio::ACTIVE_PLAYING) {
            PauseMusic();
            PlayState = 2;
        } else {
            MenuPlaySG();
            PlayState = 1;
        }
        return true;
    default: return false;
    }
}

// Returns with handled still false when there is no settings window or while the tag editor shows.
// The configured keys are checked first, so one bound to an arrow or a media key wins over the
// built-in meaning.
void TForm1::FormShortCut(uint16_t key, TShiftState shift, bool& handled) {
    if (!Form2 || (Hooks.TagEditorShowing && Hooks.TagEditorShowing())) return;
    // While the search box has the focus, what is typed is text: only the
    // function keys and the media keys stay shortcuts.
    const bool media = key == vkPause || (key >= vkMediaNextTrack && key <= vkMediaPlayPause) || key == vkPlay;
    if (SearchBox1.Focused() && !(key >= kKeyF1 && key <= kKeyF24) && !media) return;

    // The key with its modifiers: Shift+F2 is not F2, so that a key given to
    // one command does not also run another.
    const TShortCut pressed = TShortCut((key & 0xFF) | (shift & ssShift ? scShift : 0) | (shift & ssCtrl ? scCtrl : 0) |
                                        (shift & ssAlt ? scAlt : 0));
    if (pressed == Form2->HotKey_Next.HotKey()) {
        NextFileSG();
        handled = true;
    } else if (pressed == Form2->HotKey_Prev.HotKey()) {
        PreviousFile();
        handled = true;
    } else if (pressed == Form2->HotKey_Start.HotKey()) {
        // Its own toggle: the play and pause buttons do not move it.
        if (startKeyPauses_) {
            // When the flag is set, this press pauses and clears it; when it is clear, the press
            // plays and sets it, so presses alternate.
            startKeyPauses_ = false;
            PauseMusic();
            PlayState = 2;
        } else {
            startKeyPauses_ = true;
            MenuPlaySG();
            PlayState = 1;
        }
        handled = true;
    } else if (pressed == Form2->HotKey_Play.HotKey()) {
        PlayMusicSG();
        handled = true;
    } else if (mediaKey(key)) {
        handled = true;
    } else if (key == kKeyRight || key == kKeyLeft) {
        // An arrow is marked handled even when it then does nothing. Right asks isStream about the
        // selected row's location, while Left looks for "http" in it with case ignored.
        handled = true;
        const int row = StringGrid1.Row();
        const std::string location = row >= 0 ? StringGrid1.Cell(3, row) : std::string();
        bool stream = key == kKeyRight ? isStream(location) : common::findNoCase(location, "http") != std::string::npos;
        // Nothing to seek in before anything was opened.
        if (stream || CurrentChannel == 0) return;
        // This mirrors barSeekChange. The channel is paused unless it already is, faded to 0, and
        // SeekArmed is set. The bar then moves one step so barSeekChange jumps there, and
        // audioPlay resumes.
        if (ChannelActivity() != audio::ACTIVE_PAUSED) PauseMusic();
        engine_.ChannelSlideAttribute(CurrentChannel, audio::ATTRIB_VOL, 0, 1000);
        Timer_Play.Enabled.set(false);
        SeekArmed = true;
        // One step is the channel length divided by the bar's Max, for example 200 ms on a 200000
        // ms file with Max 1000.
        barSeek.Position.set(barSeek.Position() + (key == kKeyRight ? 1 : -1));
        Timer_Play.Enabled.set(true);
        audioPlay();
    }
}

}  // namespace ui
