// The desktop media controls' view of the main window (mediacontrol.h).
#include "ui/mediacontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/constants.h"
#include "common/files.h"
#include "common/fileurl.h"
#include "common/log.h"
#include "image/pictureheader.h"
#include "tags/facade/tagslibrary.h"
#include "ui/tform1.h"

namespace ui {

namespace {
// CoverType value that the first pass of writeCover looks for. Pictures of any other type are
// taken only in the second pass.
constexpr uint32_t kFrontCover = 3;

// Maps a sniffed picture kind to the extension of the written cover. It returns nullptr for
// pkUnknown, and writeCover skips pictures it cannot name.
const char* pictureExtension(image::TPictureKind kind) {
    switch (kind) {
    case image::TPictureKind::pkJPEG: return ".jpg";
    case image::TPictureKind::pkPNG: return ".png";
    case image::TPictureKind::pkBMP: return ".bmp";
    case image::TPictureKind::pkGIF: return ".gif";
    case image::TPictureKind::pkTIFF: return ".tif";
    case image::TPictureKind::pkUnknown: break;
    }
    return nullptr;
}
}  // namespace

// One observation of a property of the window, undone with the adapter.
struct TMediaControl::TWatch {
    std::function<void()> undo;
    // Each watch removes its observer when it is destroyed, so the window's properties stop
    // calling into this object once watches_ goes.
    ~TWatch() {
        if (undo) undo();
    }
};

TMediaControl::TMediaControl(TForm1& form, std::string coverDir) : form_(form), coverDir_(std::move(coverDir)) {
    // The undo lambda holds the property by reference together with the id from observe. The
    // property must therefore live as long as this object, as the form's own members do.
    auto watch = [this](auto& property, auto then) {
        int id = property.observe(then);
        watches_.emplace_back(std::make_unique<TWatch>())->undo = [&property, id] { property.unobserve(id); };
    };
    // Every change only schedules a Sync, so several changes in one turn collapse into one
    // announcement.
    auto changed = [this](const auto&) { schedule(); };
    // Between them these move with every start, pause, stop, title and volume.
    watch(form_.Label_ScrollText.Caption, changed);
    watch(form_.Label_Title.Caption, changed);
    watch(form_.Timer_Play.Enabled, changed);
    watch(form_.Timer_Radio.Enabled, changed);
    watch(form_.barVolume.Position, changed);
    watch(form_.barSeek.Enabled, changed);
    watch(form_.Taskbar1.ProgressState, changed);
    watch(form_.Taskbar1.ProgressValue, changed);
    watch(form_.Taskbar1.ProgressMax, changed);
    // The program moves the bar with SeekArmed off; a move with it on is the
    // user's jump.
    watch(form_.barSeek.Position, [this](const int&) {
        if (form_.SeekArmed) userSeek_ = true;
        schedule();
    });
    // Starting from the current state means the first Sync announces only what changes after
    // construction.
    announced_ = state();
    // This matches what currentMetadata returns for channel 0, so with nothing playing the first
    // Sync finds no Metadata change.
    metadata_.TrackId = kNoTrack;
}

// Watches the four values Sync reads for the launcher. The undo lambdas keep raw pointers into
// bar, hence the header's rule that the bar outlives this object.
void TMediaControl::FollowDownload(TProgressBar& bar) {
    download_ = &bar;
    for (Property<int>* p : {&bar.Min, &bar.Max, &bar.Position}) {
        int id = p->observe([this](const int&) { schedule(); });
        watches_.emplace_back(std::make_unique<TWatch>())->undo = [p, id] { p->unobserve(id); };
    }
    int id = bar.Visible.observe([this](const bool&) { schedule(); });
    watches_.emplace_back(std::make_unique<TWatch>())->undo = [&bar, id] { bar.Visible.unobserve(id); };
    schedule();
}

// After the body, alive_ is destroyed, so the weak pointer in any posted task expires and that
// task returns without touching this object. The current track's cover file is deleted here.
TMediaControl::~TMediaControl() {
    *alive_ = false;
    removeCover();
}

// While a task is pending, further calls return at once, so ten property changes in one handler
// give one Sync.
void TMediaControl::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    // After the operation under way is done: its intermediate states are
    // nobody's business.
    form_.Application().dispatcher().post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        // Cleared before Sync, so that changes Sync itself causes can post another turn.
        scheduled_ = false;
        Sync();
    });
}

void TMediaControl::Play() {
    // Already playing (PlayState 1 is what PlaybackStatus reports as Playing): nothing is done, so
    // a repeated Play does not go through MenuPlaySG again.
    if (form_.PlayState == 1 && form_.ChannelActivity() == audio::ACTIVE_PLAYING) return;
    form_.MenuPlaySG();
}

void TMediaControl::Pause() {
    // Only a playing track that CanPause allows is paused. On a paused or stopped player this does
    // nothing.
    if (form_.PlayState == 1 && CanPause()) form_.PauseMusic();
}

void TMediaControl::PlayPause() {
    // Same test as the early return in Play. When it holds, Pause runs, which may still refuse a
    // stream; otherwise MenuPlaySG runs.
    if (form_.PlayState == 1 && form_.ChannelActivity() == audio::ACTIVE_PLAYING) Pause();
    else form_.MenuPlaySG();
}

void TMediaControl::Stop() { form_.StopMusic(); }
void TMediaControl::Next() { form_.NextFileSG(); }
void TMediaControl::Previous() { form_.PreviousFile(); }

void TMediaControl::Seek(int64_t offsetUs) {
    if (!CanSeek()) return;
    // Example: at 10,000,000 us with an offset of -15,000,000, the target is -5,000,000 and is
    // clamped to 0. With a track of 180,000 ms, any target of 180,000,000 us or more goes to Next
    // instead.
    int64_t target = PositionUs() + offsetUs;
    if (target >= form_.ChannelLengthMs() * 1000) {
        Next();
        return;
    }
    seekTo(std::max<int64_t>(0, target));
}

void TMediaControl::SetPosition(const std::string& trackId, int64_t positionUs) {
    // Sync first, so that metadata_.TrackId names the current channel. An id held from before a
    // track change is then refused.
    Sync();  // the track id of what plays now
    if (!CanSeek() || trackId != metadata_.TrackId || positionUs < 0 || positionUs > form_.ChannelLengthMs() * 1000)
        return;
    seekTo(positionUs);
}

void TMediaControl::seekTo(int64_t positionUs) {
    // The form takes milliseconds, so the sub-millisecond part is dropped. OnSeeked reports the
    // position read back from the channel, not the requested one.
    form_.SeekToMs(positionUs / 1000);
    if (OnSeeked) OnSeeked(PositionUs());
}

void TMediaControl::SetVolume(double volume) {
    if (!std::isfinite(volume)) return;
    // Example: 0.456 gives lround(45.6) = 46, and 1.7 is clamped to 1.0 and gives 100. NaN and
    // infinities were rejected above.
    form_.barVolume.Position.set(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

void TMediaControl::OpenUri(const std::string& uri) { form_.OpenFiles({uri}); }

std::string TMediaControl::PlaybackStatus() const {
    // No channel and no radio timer counts as stopped, whatever PlayState holds.
    if (form_.CurrentChannel == 0 && !form_.Timer_Radio.Enabled()) return "Stopped";
    switch (form_.PlayState) {
    case 1: return "Playing";
    case 2: return "Paused";
    default: return "Stopped";
    }
}

int64_t TMediaControl::PositionUs() const { return form_.ChannelPositionMs() * 1000; }
double TMediaControl::Volume() const { return form_.barVolume.Position() / 100.0; }
// Also stands for CanGoPrevious: Sync announces both names when this changes.
bool TMediaControl::CanGoNext() const { return form_.StringGrid1.RowCount() > 0; }
bool TMediaControl::CanPlay() const { return form_.StringGrid1.RowCount() > 0 || form_.CurrentChannel != 0; }

// Needs a channel of known type, no running radio timer, and a CurrentFile that exists on disk.
// CanSeek builds on this.
bool TMediaControl::CanPause() const {
    // Streams play on or stop; they do not pause.
    return form_.CurrentChannel != 0 && form_.ChannelType != TForm1::ctUnknown && !form_.Timer_Radio.Enabled() &&
           common::fileExists(form_.CurrentFile);
}

// Seeking also needs a positive length, since Seek and SetPosition bound their targets by it.
bool TMediaControl::CanSeek() const { return CanPause() && form_.ChannelLengthMs() > 0; }

TMediaControl::TState TMediaControl::state() const {
    return {PlaybackStatus(), Volume(), CanGoNext(), CanPlay(), CanPause(), CanSeek()};
}

TMediaMetadata TMediaControl::currentMetadata() {
    TMediaMetadata m;
    // No channel: only the kNoTrack id, with every other field left empty.
    if (form_.CurrentChannel == 0) {
        m.TrackId = kNoTrack;
        return m;
    }
    const bool file = common::fileExists(form_.CurrentFile);
    // Sync raises tracks_ for each new channel, so each start gets a fresh id; the third start
    // ends in /track/3.
    m.TrackId = "/org/orvelin/track/" + std::to_string(tracks_);
    m.Title = form_.TagTitle;
    // What the window shows in place of a title: the file's name.
    if (m.Title.empty() && form_.TagArtist.empty() && file) m.Title = common::extractFileName(form_.CurrentFile);
    if (!form_.TagArtist.empty()) m.Artists.push_back(form_.TagArtist);
    m.Album = form_.TagAlbum;
    // Url and length are given only for a file on disk. Otherwise LengthUs stays 0.
    if (file) {
        m.Url = common::FileUrl(form_.CurrentFile);
        m.LengthUs = form_.ChannelLengthMs() * 1000;
    }
    // coverFile_ was written by Sync just before this call for a new track.
    m.ArtUrl = coverFile_.empty() ? std::string() : common::FileUrl(coverFile_);
    return m;
}

void TMediaControl::Sync() {
    std::vector<std::string> changed;
    // A new channel is a new start, even of the same file.
    const bool newTrack = form_.CurrentChannel != channel_ ||
                          (channel_ != 0 && form_.CurrentFile != location_ && common::fileExists(form_.CurrentFile));
    // The second test catches a new file under the same channel number. A CurrentFile that no
    // longer exists does not count as a new track.
    if (newTrack) {
        channel_ = form_.CurrentChannel;
        location_ = form_.CurrentFile;
        // The old cover is deleted before any new one is written. With channel 0, coverFile_ stays
        // empty.
        removeCover();
        if (channel_ != 0) {
            ++tracks_;
            coverFile_ = writeCover();
        }
    }
    // Metadata is compared whole, so a tag change within one track is announced too, under the
    // same TrackId.
    TMediaMetadata m = currentMetadata();
    if (!(m == metadata_)) {
        metadata_ = std::move(m);
        changed.push_back("Metadata");
    }
    TState now = state();
    if (now.status != announced_.status) changed.push_back("PlaybackStatus");
    if (now.volume != announced_.volume) changed.push_back("Volume");
    if (now.canGoNext != announced_.canGoNext) changed.push_back("CanGoNext"), changed.push_back("CanGoPrevious");
    if (now.canPlay != announced_.canPlay) changed.push_back("CanPlay");
    if (now.canPause != announced_.canPause) changed.push_back("CanPause");
    if (now.canSeek != announced_.canSeek) changed.push_back("CanSeek");
    // announced_ advances even with no listener, so a listener attached later hears only later
    // changes.
    announced_ = now;
    if (!changed.empty() && OnPropertiesChanged) OnPropertiesChanged(changed);

    if (userSeek_) {
        userSeek_ = false;
        // On a new track the jump is part of the start, which the Metadata change already carries.
        if (!newTrack && OnSeeked) OnSeeked(PositionUs());
    }

    const TTaskbarModel& bar = form_.Taskbar1;
    TLauncherProgress launcher;
    TTaskbarProgress progress = bar.ProgressState();
    // The taskbar's normal, paused and error states show the launcher bar. Example: a value of 30
    // with a maximum of 120 gives 0.25.
    launcher.Visible = progress == TTaskbarProgress::tpsNormal || progress == TTaskbarProgress::tpsPaused ||
                       progress == TTaskbarProgress::tpsError;
    if (launcher.Visible && bar.ProgressMax() > 0)
        launcher.Progress = std::clamp(static_cast<double>(bar.ProgressValue()) / bar.ProgressMax(), 0.0, 1.0);
    // A visible download bar overrides the playlist's progress. With Min equal to Max, the span is
    // 0 and the progress is 0.
    if (download_ && download_->Visible()) {
        const int span = download_->Max() - download_->Min();
        launcher.Visible = true;
        launcher.Progress =
            span > 0 ? std::clamp(static_cast<double>(download_->Position() - download_->Min()) / span, 0.0, 1.0) : 0;
    }
    // Only an actual change reaches OnLauncherChanged.
    if (!(launcher == launcher_)) {
        launcher_ = launcher;
        if (OnLauncherChanged) OnLauncherChanged(launcher_);
    }
}

std::string TMediaControl::writeCover() {
    // With no cover folder or no file on disk there is no cover, and ArtUrl stays empty.
    if (coverDir_.empty() || !common::fileExists(form_.CurrentFile)) return {};
    tags::TTags& tags = form_.PlayingTags();
    // The tags are reloaded only when PlayingTags still describes another file.
    if (tags.FileName != form_.CurrentFile) tags.LoadFromFile(form_.CurrentFile);
    // The box's choice: a front cover first, then any picture of a known kind.
    for (bool front : {true, false}) {
        for (const auto& cover : tags.CoverArts) {
            // Empty pictures are skipped. The first pass accepts only front covers and the second
            // only the others.
            if ((cover->CoverType == kFrontCover) != front || cover->Stream.GetSizeConst() == 0) continue;
            std::string bytes = cover->Stream.Bytes();
            const char* extension = pictureExtension(image::ReadPictureHeader(bytes).Kind);
            if (!extension) continue;
            // Named after tracks_, for example cover-7.png, so a new track's path differs from the
            // one just removed.
            std::string path = common::withTrailingSlash(coverDir_) + "cover-" + std::to_string(tracks_) + extension;
            // A failed folder creation or write gives up on covers for this track rather than
            // trying the next picture.
            if (!common::makeDirectories(coverDir_) || !common::writeFileAtomic(path, bytes)) {
                common::log::warn("ui.media", "cannot write the cover to ", path);
                return {};
            }
            return path;
        }
    }
    return {};
}

void TMediaControl::removeCover() {
    if (coverFile_.empty()) return;
    // A failure of std::remove is ignored, and the path is forgotten either way.
    std::remove(coverFile_.c_str());
    coverFile_.clear();
}

}  // namespace ui
