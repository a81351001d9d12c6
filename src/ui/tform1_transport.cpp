// Playback: the current row as a channel of the engine, the transport
// commands, the progress timer with the end of a track, and the history.
#include <cmath>

#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "player/duration.h"
#include "player/history.h"
#include "player/m3u.h"
#include "player/playbackmath.h"
#include "player/radio.h"
#include "player/randomorder.h"
#include "tags/facade/tagslibrary.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

namespace ui {

namespace {
// The time each volume slide in this file takes: the fade in when a channel starts, and the fade
// to silence on pause, stop, skip and repeat.
constexpr uint32_t kSlideMs = 1000;
// The add-ons for DSD and WebM take their files with one flag more.
constexpr uint32_t kDsdWebmFlags = audio::UNICODE | audio::MUSIC_RAMP;
// Tracker music: prescanned (for its length), float samples, mono.
constexpr uint32_t kMusicFlags = audio::UNICODE | audio::MUSIC_PRESCAN | audio::SAMPLE_FLOAT | audio::SAMPLE_MONO;
}  // namespace

// Made on first use and kept for the window's life. audioPlay sets ParseAudioAttributes on this
// same object, so later loads in OpenChannel parse them too.
tags::TTags& TForm1::PlayingTags() {
    if (!playingTags_) playingTags_ = std::make_unique<tags::TTags>();
    return *playingTags_;
}

// Reads a check box of the second window through a member pointer. While Form2 does not exist,
// every such option reads as off.
bool TForm1::setting(TCheckBox TForm2::*box) const { return Form2 && (Form2->*box).Checked(); }

// A location that looks like a stream URL but also names an existing file is played as a file.
bool TForm1::isStream(const std::string& location) {
    // Whether it answers is the radio's question, asked on its worker.
    return player::IsStreamUrl(location) && !common::fileExists(location);
}

uint32_t TForm1::ChannelActivity() { return engine_.ChannelIsActive(CurrentChannel); }

// The length in bytes is turned into seconds. A failed length counts as zero bytes, and zero or
// negative seconds give 0; for example, 2.5004 s rounds to 2500 ms.
int64_t TForm1::ChannelLengthMs() {
    if (ChannelType == ctUnknown) return 0;
    audio::QWord bytes = engine_.ChannelGetLength(CurrentChannel, audio::POS_BYTE);
    double seconds = engine_.ChannelBytes2Seconds(CurrentChannel, bytes == audio::kFail64 ? 0 : bytes);
    return seconds > 0 ? std::llround(seconds * 1000) : 0;
}

// Same conversion as ChannelLengthMs, for the play position; a failed position also reads as 0.
int64_t TForm1::ChannelPositionMs() {
    if (ChannelType == ctUnknown) return 0;
    audio::QWord bytes = engine_.ChannelGetPosition(CurrentChannel, audio::POS_BYTE);
    double seconds = engine_.ChannelBytes2Seconds(CurrentChannel, bytes == audio::kFail64 ? 0 : bytes);
    return seconds > 0 ? std::llround(seconds * 1000) : 0;
}

// Seeks past the length, or on a stopped channel or an unknown channel type, are ignored. For
// example, 1500 ms becomes 1.5 s, which the engine turns into a byte offset.
void TForm1::SeekToMs(int64_t ms) {
    if (ChannelType == ctUnknown || ms > ChannelLengthMs() || ChannelActivity() == audio::ACTIVE_STOPPED) return;
    audio::QWord bytes = engine_.ChannelSeconds2Bytes(CurrentChannel, static_cast<double>(ms) / 1000);
    engine_.ChannelSetPosition(CurrentChannel, bytes, audio::POS_BYTE);
}

// Returns false when no creator takes the file or the result is rejected. In that case
// CurrentChannel stays 0, because the old channel is already gone.
bool TForm1::OpenChannel(const std::string& file) {
    // A station still connecting (or waiting to reconnect) would take over
    // from this file once it answers: another row starting ends it.
    cancelRadio();
    // The effects leave while their channel still exists; made again below.
    if (Form2) Form2->BASS_RestoreSoundEffect();
    // The old channel is freed by the kind recorded for it, since streams and music have separate
    // free calls.
    switch (ChannelType) {
    case ctStream: engine_.StreamFree(CurrentChannel); break;
    case ctMusic: engine_.MusicFree(CurrentChannel); break;
    case ctSample: engine_.SampleFree(CurrentChannel); break;
    case ctUnknown: break;
    }
    CurrentChannel = 0;

    // By trial, not by extension: the first creator that takes the file.
    audio::Handle h = engine_.StreamCreateFile(file, 0, 0, audio::UNICODE);
    // Each add-on family is tried in enum order, from 0 up to WEBM, until one returns a handle.
    // The loop is skipped when the plain stream creator already succeeded.
    for (int f = 0; !h && f <= static_cast<int>(audio::AddOn::WEBM); ++f) {
        auto family = static_cast<audio::AddOn>(f);
        bool dsdOrWebm = family == audio::AddOn::DSD || family == audio::AddOn::WEBM;
        h = engine_.AddOnStreamCreateFile(family, file, 0, 0, dsdOrWebm ? kDsdWebmFlags : audio::UNICODE);
    }
    if (h) {
        ChannelType = ctStream;
    } else if ((h = engine_.MusicLoad(file, 0, 0, kMusicFlags, 1))) {
        ChannelType = ctMusic;
    } else {
        return false;
    }

    audio::ChannelInfo info;
    // Channels with 8-bit samples are refused. So is the file of the current track location when
    // its range cannot be set. Both free calls run because the handle may be either kind.
    if ((engine_.ChannelGetInfo(h, info) && (info.flags & audio::SAMPLE_8BITS)) ||
        (CurrentTrack && CurrentTrack->file == file && !applyTrackRange(h))) {
        engine_.MusicFree(h);
        engine_.StreamFree(h);
        return false;
    }
    CurrentChannel = h;

    // Tags and title come from the new file before playback, so the scrolling caption shows this
    // track.
    PlayingTags().LoadFromFile(file);
    showTitle();
    Label_ScrollText.Caption.set(ScrollTitle);

    // Clears the peaks left by the previous track so they do not fall over the new one.
    if (spectrum_) spectrum_->ResetPeaks();
    // Replay gain is applied before play starts. The effects, removed at the top, are set again
    // only once the channel plays.
    if (Form2) Form2->ApplyReplayGain(PlayingTags());
    engine_.ChannelPlay(CurrentChannel, false);
    if (Form2) Form2->BASS_SetSoundEffects(Form2->Effects.CurrentEffects);
    // The volume bar maps position/100, so 80 gives 0.8. The attribute is set at once, and the
    // slide then holds that same target.
    float volume = static_cast<float>(barVolume.Position()) / 100;
    engine_.ChannelSetAttribute(CurrentChannel, audio::ATTRIB_VOL, volume);
    engine_.ChannelSlideAttribute(CurrentChannel, audio::ATTRIB_VOL, volume, kSlideMs);
    // Balance maps position/50: 25 gives 0.5 and -50 gives -1.
    engine_.ChannelSetAttribute(CurrentChannel, audio::ATTRIB_PAN, static_cast<float>(balanceBar.Position()) / 50);
    return true;
}

// When the location parses as a track, the track's file is played. Otherwise the whole location is
// taken as the file.
void TForm1::takeLocation(const std::string& location) {
    CurrentTrack = player::ParseTrackLocation(location);
    CurrentFile = CurrentTrack ? CurrentTrack->file : location;
}

// Needs CurrentTrack set. Start and end seconds become byte offsets using the channel's frequency
// and channel count. A negative end, or one past the file, becomes 0, meaning play to the file's
// end. A start at or past the length fails. When the length is unknown, both checks are skipped.
bool TForm1::applyTrackRange(audio::Handle h) {
    const player::TTrackLocation& track = *CurrentTrack;
    audio::ChannelInfo info;
    if (!engine_.ChannelGetInfo(h, info)) return false;
    audio::QWord whole = engine_.ChannelGetLength(h, audio::POS_BYTE);
    audio::QWord start = player::TrackBytes(track.start, info.freq, info.chans);
    audio::QWord end = track.end < 0 ? 0 : player::TrackBytes(track.end, info.freq, info.chans);
    if (whole != audio::kFail64 && start >= whole) {
        common::log::warn("ui.transport", "\"", CurrentFile, "\" ends before its track at ", track.start, " s");
        return false;
    }
    if (whole != audio::kFail64 && end > whole) {
        common::log::warn("ui.transport", "\"", CurrentFile, "\" ends before its track's end at ", track.end,
                          " s: played to the file's end");
        end = 0;
    }
    if (engine_.ChannelSetRange(h, start, end)) return true;
    common::log::warn("ui.transport", "cannot play \"", CurrentFile, "\" from ", track.start,
                      " s: ", audio::describe(audio::Engine::ErrorGetCode()));
    return false;
}

// A missing file returns before anything changes. A paused channel resumes as it is, and a stopped
// one is opened anew. Volume, pan and buffer are then set on whichever channel is current. The
// last step wakes the spectrum so its timer runs while PlayState is 1.
void TForm1::audioPlay() {
    Timer_Radio.Enabled.set(false);
    if (!common::fileExists(CurrentFile)) return;
    tags::TTags& t = PlayingTags();
    t.ParseAudioAttributes = true;
    t.LoadFromFile(CurrentFile);

    uint32_t activity = ChannelActivity();
    if (activity != audio::ACTIVE_PLAYING) {
        if (activity == audio::ACTIVE_PAUSED) {
            engine_.ChannelPlay(CurrentChannel, false);
        } else {
            if (!OpenChannel(CurrentFile)) return;
            // A channel opened here gets the equalizer added to its effects when the option is on.
            if (setting(&TForm2::chEqualizer)) {
                Form2->BASS_RestoreSoundEffect();
                Form2->Effects.CurrentEffects |= seEqualizer;
                Form2->BASS_SetSoundEffects(Form2->Effects.CurrentEffects);
            }
        }
    }
    float volume = static_cast<float>(barVolume.Position()) / 100;
    engine_.ChannelSetAttribute(CurrentChannel, audio::ATTRIB_VOL, volume);
    engine_.ChannelSlideAttribute(CurrentChannel, audio::ATTRIB_VOL, volume, kSlideMs);
    engine_.ChannelSetAttribute(CurrentChannel, audio::ATTRIB_PAN, static_cast<float>(balanceBar.Position()) / 50);
    engine_.ChannelSetAttribute(CurrentChannel, audio::ATTRIB_BUFFER, 10000);
    Timer_Play.Enabled.set(true);
    PlayState = 1;
    Taskbar1.ProgressState.set(TTaskbarProgress::tpsNone);
    Taskbar1.Overlay.set(TTaskbarOverlay::toNone);
    TechnicalLabels();
    spectrumWake();
}

// The effects are removed first, then set again with the equalizer bit turned on or off to match
// the check box.
void TForm1::applyEqualizerSetting() {
    if (!Form2) return;
    Form2->BASS_RestoreSoundEffect();
    if (setting(&TForm2::chEqualizer)) Form2->Effects.CurrentEffects |= seEqualizer;
    else Form2->Effects.CurrentEffects &= static_cast<TSNDEffects>(~seEqualizer);
    Form2->BASS_SetSoundEffects(Form2->Effects.CurrentEffects);
}

// Stops whatever plays first. Column 3 of the grid holds the location. History entries are row+1,
// so the first row is recorded as 1.
void TForm1::PlayMusicSG() {
    StopMusic();
    int row = StringGrid1.Row();
    if (row < 0 || row >= StringGrid1.RowCount()) return;  // nothing to play, nothing to record
    const std::string location = StringGrid1.Cell(3, row);
    playingRow_ = row;
    playingLocation_ = location;
    // Streams take the radio path. CurrentTrack is cleared so no track range is applied to them.
    if (isStream(location)) {
        CurrentTrack.reset();
        startStream(row);
        return;
    }
    Timer_Play.Enabled.set(false);
    barSeek.Enabled.set(true);
    PlayState = 1;
    takeLocation(location);
    audioPlay();
    appendHistory(row + 1);
    applyEqualizerSetting();
    clearCover();
    listCover();
    UpdateNextTrackHints();
    afterStart();
}

// Three cases: a stream row starts the radio, a paused channel resumes, and a stopped one starts
// the selected row. While something plays, only the cover is refreshed.
void TForm1::MenuPlaySG() {
    int row = StringGrid1.Row();
    const bool hasRow = row >= 0 && row < StringGrid1.RowCount();
    const std::string location = hasRow ? StringGrid1.Cell(3, row) : std::string();
    if (hasRow && isStream(location)) {
        CurrentTrack.reset();
        playingRow_ = row;
        playingLocation_ = location;
        startStream(row);
        return;
    }
    barSeek.Enabled.set(true);
    uint32_t activity = ChannelActivity();
    if (activity == audio::ACTIVE_PAUSED) {
        // Resuming goes on with the paused file, whatever row is selected now,
        // and is no new start for the history.
        audioPlay();
        UpdateNextTrackHints();
        popNotification();
    } else if (activity == audio::ACTIVE_STOPPED && hasRow) {
        // A station still connecting is given up, its labels with it, even
        // when the file then turns out to be missing.
        if (RadioConnecting()) StopMusic();
        takeLocation(location);
        playingRow_ = row;
        playingLocation_ = location;
        clearCover();
        audioPlay();
        appendHistory(row + 1);
        UpdateNextTrackHints();
        popNotification();
    }
    clearCover();
    listCover();
    TrimWorkingSet();
}

// Any location containing "http", in any case, counts as a stream here and is not paused.
void TForm1::PauseMusic() {
    // Streams are not paused: what plays decides, or, before anything
    // started, the selected row.
    std::string location = playingLocation_;
    if (location.empty() && StringGrid1.Row() >= 0) location = StringGrid1.Cell(3, StringGrid1.Row());
    if (common::findNoCase(location, "http") != std::string::npos) return;
    if (setting(&TForm2::ProgressBox)) {
        Taskbar1.Overlay.set(TTaskbarOverlay::toPause);
        Taskbar1.ProgressState.set(TTaskbarProgress::tpsPaused);
        Taskbar1.ProgressValue.set(barSeek.Position());
    } else {
        Taskbar1.Overlay.set(TTaskbarOverlay::toNone);
        Taskbar1.ProgressState.set(TTaskbarProgress::tpsIndeterminate);
    }
    // The channel is paused first and then slid to silence; audioPlay sets the volume again on
    // resume.
    engine_.ChannelPause(CurrentChannel);
    engine_.ChannelSlideAttribute(CurrentChannel, audio::ATTRIB_VOL, 0, kSlideMs);
    PlayState = 2;
    Timer_Play.Enabled.set(false);
    Timer_Radio.Enabled.set(false);
}

// Both stream and music free calls run because CurrentChannel may be either kind. Everything shown
// for the track is then reset. spectrumWake lets the spectrum timer stop once PlayState is 0 and
// the picture has settled.
void TForm1::StopMusic() {
    SeekArmed = false;
    Timer_Play.Enabled.set(false);
    Timer_TaskTrackGo.Enabled.set(false);
    Timer_Radio.Enabled.set(false);
    cancelRadio();
    if (Form2) Form2->BASS_RestoreSoundEffect();
    engine_.ChannelSlideAttribute(CurrentChannel, audio::ATTRIB_VOL, 0, kSlideMs);
    engine_.ChannelStop(CurrentChannel);
    engine_.StreamFree(CurrentChannel);
    engine_.MusicFree(CurrentChannel);
    CurrentChannel = 0;
    PlayState = 0;

    barSeek.Position.set(0);
    barSeek.Enabled.set(false);
    StatusBarTime.SetPanelText(0, " 00:00:00");
    barSeek.Hint.set(" 00:00:00");
    kbpsCaption.Caption.set("0 kbps");
    HzCaption.Caption.set("0 kHz");
    SizeCaption.Caption.set("0 b");
    for (TLabel* l : {&Label_Artist, &Label_Title, &Label_Year, &Label_Stereo, &LabelImageTag}) l->Caption.set("");
    TagArtist.clear(), TagTitle.clear(), TagAlbum.clear(), TagYear.clear(), TagGenre.clear();
    StreamTitle.clear(), StationName.clear();
    Label_ScrollText.Caption.set(Caption());
    clearCover();

    Taskbar1.Overlay.set(TTaskbarOverlay::toNone);
    Taskbar1.ProgressState.set(TTaskbarProgress::tpsNone);
    TrayIcon1.Hint.set(Caption());
    if (Hooks.CloseNotification) Hooks.CloseNotification();
    spectrumWake();
}

// In order, the row after the last wraps to 0. In random order, the next entry is a row number
// starting at 1. The hint shows the entry after it, when that entry still names an existing row.
void TForm1::NextFileSG() {
    Timer_Play.Enabled.set(false);
    moveSeekBar(0);
    if (ChannelActivity() != audio::ACTIVE_STOPPED || PlayState != 0)
        engine_.ChannelSlideAttribute(CurrentChannel, audio::ATTRIB_VOL, 0, kSlideMs);
    engine_.ChannelStop(CurrentChannel);

    const int rows = StringGrid1.RowCount();
    if (!RandomTrack()) {
        // With 5 rows, row 4 (the last) wraps to 0, and row 2 moves to 3.
        int next = StringGrid1.Row() + 1 >= rows ? 0 : StringGrid1.Row() + 1;
        StringGrid1.SetRow(next);
        UpdateNextTrackHints();
        PlayMusicSG();
    } else if (rows == 1) {
        StringGrid1.SetRow(0);
        PlayMusicSG();
    } else {
        std::optional<int> row = player::AdvanceRandomOrder(MemoRandomSong);
        if (!row || *row > rows) {
            StopMusic();  // the order is used up (or names a row that is gone)
        } else {
            StringGrid1.SetRow(*row - 1);
            if (std::optional<int> after = player::RandomOrderNext(MemoRandomSong); after && *after <= rows) {
                NextButton.Hint.set(StringGrid1.Cell(1, *after - 1));
                Taskbar1.NextHint.set(NextButton.Hint());
            }
            PlayMusicSG();
        }
    }
    TrimWorkingSet();
}

// With one row, that row simply plays again. Otherwise the history gives the previous row, again
// starting at 1. No entry, or one past the current row count, stops playback.
void TForm1::PreviousFile() {
    const int rows = StringGrid1.RowCount();
    if (rows == 1) {
        StringGrid1.SetRow(0);
        UpdateNextTrackHints();
        PlayMusicSG();
        return;
    }
    moveSeekBar(0);
    Timer_Play.Enabled.set(false);
    engine_.ChannelSlideAttribute(CurrentChannel, audio::ATTRIB_VOL, 0, kSlideMs);
    engine_.ChannelStop(CurrentChannel);

    std::optional<int> row = player::StepBackInHistory(MemoPlayHistory);
    if (!row || *row > rows) {
        StopMusic();
        return;
    }
    StringGrid1.SetRow(*row - 1);
    // Next then returns to the entry that was left.
    if (!MemoRandomSong.empty()) MemoRandomSong.insert(MemoRandomSong.begin(), std::to_string(*row));
    PlayMusicSG();
    TrimWorkingSet();
}

// Runs only while PlayState is 1. A track ends when its position reaches its length or the channel
// has stopped.
void TForm1::Timer_PlayTimer() {
    if (PlayState != 1) return;
    audio::QWord position = engine_.ChannelGetPosition(CurrentChannel, audio::POS_BYTE);
    audio::QWord length = engine_.ChannelGetLength(CurrentChannel, audio::POS_BYTE);
    uint32_t activity = ChannelActivity();

    if (position == length || activity == audio::ACTIVE_STOPPED) {
        if (!setting(&TForm2::RepeatSong)) {
            if (setting(&TForm2::AutoNext)) NextFileSG();
            else StopMusic();
        } else {
            if (activity != audio::ACTIVE_STOPPED || PlayState != 0)
                engine_.ChannelSlideAttribute(CurrentChannel, audio::ATTRIB_VOL, 0, kSlideMs);
            engine_.ChannelStop(CurrentChannel);
            // The loop flag is set on the stopped channel. audioPlay then finds it stopped and
            // opens a new channel of the same file, as the comment on its call says.
            engine_.ChannelFlags(CurrentChannel, audio::SAMPLE_LOOP, audio::SAMPLE_LOOP);
            PlayState = 1;
            barSeek.Enabled.set(true);
            audioPlay();  // a new channel of the same file, from its start
            // A file that went away cannot repeat; without this the timer would
            // try again, and add to the history, five times a second.
            if (ChannelActivity() == audio::ACTIVE_STOPPED) {
                StopMusic();
                return;
            }
            appendHistory(playingRow_ + 1);
            popNotification();
        }
        // The next tick shows the new track; this one's times are of the old.
        return;
    }

    if (activity != audio::ACTIVE_STOPPED) showPlayProgress();
    // Both times are in seconds. TimeMode 1 shows the elapsed time with a leading space; any other
    // mode shows the remaining time with a minus sign.
    double elapsed = engine_.ChannelBytes2Seconds(CurrentChannel, position);
    double remaining = engine_.ChannelBytes2Seconds(CurrentChannel, length) - elapsed;
    TechnicalLabels();
    StatusBarTime.SetPanelText(0,
                               TimeMode == 1 ? " " + player::ClockText(elapsed) : "-" + player::ClockText(remaining));
    barSeek.Hint.set(player::ClockText(elapsed));
}

// The seek bar is moved with SeekArmed false, and only afterwards set true, so it is true between
// ticks.
void TForm1::showPlayProgress() {
    if (!barSeek.Enabled()) barSeek.Enabled.set(true);
    moveSeekBar(player::SeekBarPosition(ChannelPositionMs(), ChannelLengthMs(), barSeek.Max()));
    showTaskbarProgress();
    SeekArmed = true;
}

void TForm1::showTaskbarProgress() {
    if (setting(&TForm2::ProgressBox)) {
        Taskbar1.Overlay.set(TTaskbarOverlay::toPlay);
        Taskbar1.ProgressState.set(TTaskbarProgress::tpsNormal);
        Taskbar1.ProgressMax.set(barSeek.Max());
        Taskbar1.ProgressValue.set(barSeek.Position());
    } else {
        Taskbar1.ProgressState.set(TTaskbarProgress::tpsNone);
        Taskbar1.Overlay.set(TTaskbarOverlay::toNone);
    }
}

// Every position set from code goes through here, so SeekArmed is false while it changes.
void TForm1::moveSeekBar(int position) {
    SeekArmed = false;
    barSeek.Position.set(position);
}

// Rows here start at 1. A value below 1 (such as -1+1) is not recorded.
void TForm1::appendHistory(int row) {
    if (row >= 1) player::AppendHistory(MemoPlayHistory, row);
}

// Pending window messages are handled before the notification is shown.
void TForm1::afterStart() {
    Application().ProcessMessages();
    popNotification();
    TrimWorkingSet();
}

void TForm1::popNotification() {
    // What the last track showed goes, whether or not this one shows anything.
    if (Hooks.CloseNotification) Hooks.CloseNotification();
    if (!setting(&TForm2::BaloonWindow)) return;
    if (Hooks.ShowNotification) Hooks.ShowNotification();
}

// Radio() does the connecting. The history and hints are updated as for a file, with the row
// recorded as row+1.
void TForm1::startStream(int row) {
    moveSeekBar(0);
    Radio();
    spectrumWake();
    appendHistory(row + 1);
    UpdateNextTrackHints();
    afterStart();
}

// Does nothing unless random play is on. Otherwise it builds a new order over every row and saves
// it at once.
void TForm1::RandomSongSG() {
    if (!RandomTrack()) return;
    MemoRandomSong = player::BuildRandomOrder(StringGrid1.RowCount(), random_);
    SaveSongRandom();
}

// Sets nothing for an empty grid, or when the random order has no next row or names one that is
// gone. Otherwise the hint is column 1 of the next row.
void TForm1::UpdateNextTrackHints() {
    const int rows = StringGrid1.RowCount();
    if (rows == 0) return;
    int next;
    if (RandomTrack()) {
        std::optional<int> n = player::RandomOrderNext(MemoRandomSong);
        if (!n || *n > rows) return;
        next = *n - 1;
    } else {
        next = StringGrid1.Row() + 1 >= rows ? 0 : StringGrid1.Row() + 1;
    }
    NextButton.Hint.set(StringGrid1.Cell(1, next));
    Taskbar1.NextHint.set(NextButton.Hint());
}

// The channel is freed as either kind, then the engine is stopped and freed. CurrentChannel is
// left at 0.
void TForm1::ReleaseAudio() {
    Timer_Play.Enabled.set(false);
    engine_.Stop();
    engine_.StreamFree(CurrentChannel);
    engine_.MusicFree(CurrentChannel);
    engine_.Free();
    CurrentChannel = 0;
}

}  // namespace ui
