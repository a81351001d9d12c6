// The player as the desktop's media controls see it: what plays, how far,
// how loud, and the commands they send. Toolkit-free: the D-Bus side in qt/
// only carries calls in and announcements out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/controls.h"

namespace ui {

class TForm1;

struct TMediaMetadata {
    // An object path unique to each start of a track; kNoTrack when nothing plays.
    std::string TrackId;
    std::string Title, Album, Url;
    std::vector<std::string> Artists;
    int64_t LengthUs = 0;
    // A file:// URL of the cover written to the cover folder; empty without one.
    std::string ArtUrl;
    bool operator==(const TMediaMetadata&) const = default;
};

// The playlist's progress for the desktop's launcher: shown or not, 0..1.
struct TLauncherProgress {
    bool Visible = false;
    double Progress = 0;
    bool operator==(const TLauncherProgress&) const = default;
};

class TMediaControl {
public:
    static constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

    // coverDir: where the playing file's cover is written for others to read;
    // empty: no covers.
    TMediaControl(TForm1& form, std::string coverDir);
    ~TMediaControl();
    TMediaControl(const TMediaControl&) = delete;
    TMediaControl& operator=(const TMediaControl&) = delete;

    // The commands, as the main window's buttons and media keys run them.
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    // Relative to where the track is; past its end means the next track,
    // before its start the start.
    void Seek(int64_t offsetUs);
    // Ignored unless trackId names what plays now and the position lies in it.
    void SetPosition(const std::string& trackId, int64_t positionUs);
    void SetVolume(double volume);  // 0..1, clamped
    // A file:// URL or a path: joins the playlist and plays.
    void OpenUri(const std::string& uri);

    // "Playing", "Paused" or "Stopped".
    std::string PlaybackStatus() const;
    const TMediaMetadata& Metadata() const { return metadata_; }
    int64_t PositionUs() const;
    double Volume() const;
    bool CanGoNext() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    const TLauncherProgress& Launcher() const { return launcher_; }
    // The update window's download bar: while it shows, the launcher shows
    // its progress in place of the playlist's. It must outlive this object.
    void FollowDownload(TProgressBar& bar);

    // What changed since the last announcement: names of the player's
    // properties ("PlaybackStatus", "Metadata", "Volume", "CanPause", ...).
    std::function<void(const std::vector<std::string>& changed)> OnPropertiesChanged;
    // A jump of the position (not its steady advance).
    std::function<void(int64_t positionUs)> OnSeeked;
    std::function<void(const TLauncherProgress&)> OnLauncherChanged;

    // Compares the window's state with what was announced and announces the
    // difference. Runs by itself on the UI thread's next turn after the
    // window changes; tests and the bus side may call it at once.
    void Sync();

private:
    struct TState {
        std::string status;
        double volume = 0;
        bool canGoNext = false, canPlay = false, canPause = false, canSeek = false;
        bool operator==(const TState&) const = default;
    };
    TState state() const;
    TMediaMetadata currentMetadata();
    std::string writeCover();
    void removeCover();
    void schedule();
    void seekTo(int64_t positionUs);

    TForm1& form_;
    std::string coverDir_, coverFile_;
    TState announced_;
    TMediaMetadata metadata_;
    TLauncherProgress launcher_;
    const TProgressBar* download_ = nullptr;
    uint64_t channel_ = 0;  // the channel the metadata describes
    std::string location_;
    uint64_t tracks_ = 0;  // starts seen, for the track ids
    bool scheduled_ = false, userSeek_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct TWatch;
    std::vector<std::unique_ptr<TWatch>> watches_;
};

}  // namespace ui
