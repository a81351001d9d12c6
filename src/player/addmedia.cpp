/*
 * Fills rows of a media list in the background with a title and a length text for each location.
 * TMediaScan::Start launches worker threads that share an atomic index into the locations, so each
 * location is taken by one thread. Each worker reads tags and measures the length, or takes both
 * from TScanCache, and posts rows in batches through the UI dispatcher to onItems. The last worker
 * to finish posts onDone after its final batch. Stop cancels the shared state and joins the
 * threads, and the destructor calls it.
 */
#include "player/addmedia.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/log.h"
#include "common/text.h"
#include "player/cuesheet.h"
#include "player/m3u.h"
#include "player/workerlink.h"
#include "tags/facade/tagslibrary.h"

namespace player {

// Example: ARTIST "A" and TITLE "B" give "A - B". Only TITLE "B" gives "B", and only ARTIST "A"
// gives "A". With unloaded tags, or both fields blank after trimming, the file name is used.
std::string MediaTitle(const tags::TTags& tags, bool loaded, const std::string& path) {
    if (loaded && tags.Loaded) {
        std::string artist = common::trimmed(tags.GetText("ARTIST"));
        std::string title = common::trimmed(tags.GetText("TITLE"));
        if (!(artist + title).empty()) return artist.empty() ? title : artist + " - " + title;
    }
    return ExtractOnlyFileName(path);
}

// Fractions of a second are dropped and seconds are padded to two digits: 125.7 gives "2:05" and
// 3725 gives "62:05". Zero, negative and NaN all give "0:00", because the test is written as
// !(seconds > 0).
std::string LengthText(double seconds) {
    if (!(seconds > 0)) return "0:00";
    long long whole = static_cast<long long>(seconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%.2lld", whole / 60, whole % 60);
    return buf;
}

// The stream reader is tried first, then the tracker reader. The result is 0 when neither knows
// the file or the length is not positive.
double MeasureLength(audio::Engine& engine, const std::string& path) {
    double seconds = -1;
    // Tracker music at sample rate 1, which the engine takes as its own rate.
    if (!engine.StreamFileLength(path, seconds) && !engine.MusicFileLength(path, 1, seconds)) return 0;
    return seconds > 0 ? seconds : 0;
}

TMediaScan::TMediaScan(ui::Dispatcher& ui, audio::Engine* engine, TScanCache& cache, std::vector<std::string> locations,
                       TOptions options, OnItems onItems, OnDone onDone)
    : ui_(ui), engine_(engine), cache_(cache), locations_(std::move(locations)), options_(options),
      shared_(std::make_shared<TShared>()) {
    // The callbacks live in the shared state, which every posted task holds through its own
    // shared_ptr.
    shared_->onItems = std::move(onItems);
    shared_->onDone = std::move(onDone);
}

TMediaScan::~TMediaScan() { Stop(); }

void TMediaScan::Start() {
    if (!threads_.empty()) return;
    unsigned n = options_.threads;
    // A threads option of 0 means the hardware thread count, clamped to 1..4. There are never more
    // threads than locations, but always at least one: 8 threads asked for 3 locations gives 3,
    // and an empty list gives 1.
    if (n == 0) n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    n = std::max(1u, std::min<unsigned>(n, static_cast<unsigned>(std::max<size_t>(locations_.size(), 1))));
    // Set before any thread starts, so Execute can tell which worker ends last.
    shared_->running = n;
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { Execute(); });
}

// Cancelling comes first so workers leave at their next stop check. Joined threads are no longer
// joinable, so a second Stop waits for nothing.
void TMediaScan::Stop() {
    shared_->Cancel();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void TMediaScan::Execute() {
    // This copy keeps the state alive in every task this worker posts.
    auto shared = shared_;
    // This thread's own facade: the formats are read without pictures or
    // stream properties, which the title does not need.
    tags::TTags tags;
    tags.ParseCoverArts = false;
    tags.ParseAudioAttributes = false;
    tags.ParseWavPackAudioAttributes = tags.ParseMusePackAudioAttributes = tags.ParseMonkeyAudioAttributes = false;

    std::vector<TScanItem> batch;
    TBatchClock clock(options_.batchLimit);
    auto flush = [&] {
        // The posted task owns its rows through the shared_ptr; clear() puts the moved-from vector
        // back in a known empty state.
        auto posted = std::make_shared<std::vector<TScanItem>>(std::move(batch));
        batch.clear();
        clock.Sent();
        PostUnlessCancelled(ui_, shared, [shared, posted] {
            if (shared->onItems) shared->onItems(*posted);
        });
    };
    // The entry of a whole file: from the cache, or measured and stored.
    auto entryOf = [&](const std::string& path, const TFileStamp& stamp) {
        std::optional<TScanCache::TEntry> known;
        // With useCache off the cache is not read, but fresh entries are still stored.
        if (options_.useCache) known = cache_.Find(path, stamp);
        if (!known) {
            TScanCache::TEntry entry;
            entry.seconds = engine_ ? MeasureLength(*engine_, path) : 0;
            bool loaded = tags.LoadFromFile(path) == tags::trSuccess;
            entry.title = MediaTitle(tags, loaded, path);
            // One TTags serves the whole thread, so it is cleared before the next file.
            tags.Clear();
            shared->decoded.fetch_add(1);
            cache_.Store(path, stamp, entry);
            known = std::move(entry);
        }
        return *known;
    };
    TCueLookup sheets;
    // The tracks of one image measure it once, even when the cache is not asked.
    std::map<std::string, double> images;
    for (;;) {
        // Stop is only checked between items, so a worker finishes its current file first.
        if (shared->stop.load(std::memory_order_relaxed)) return;
        // fetch_add hands each index to exactly one worker.
        size_t i = shared->next.fetch_add(1);
        if (i >= locations_.size()) break;
        if (options_.beforeItem) options_.beforeItem(i);
        TScanItem item;
        item.row = static_cast<int>(i);
        item.location = locations_[i];
        // Stream URLs and missing files keep their title and duration.
        if (std::optional<TFileStamp> stamp = StampOf(item.location)) {
            item.file = true;
            TScanCache::TEntry known = entryOf(item.location, *stamp);
            item.title = std::move(known.title);
            item.duration = LengthText(known.seconds);
        } else if (std::optional<TTrackLocation> track = ParseTrackLocation(item.location)) {
            // A track of a CUE sheet: its stretch of the measured file, its
            // title from the sheet while the sheet is there.
            if (std::optional<TFileStamp> image = StampOf(track->file)) {
                item.file = true;
                auto known = images.find(track->file);
                if (known == images.end())
                    known = images.emplace(track->file, entryOf(track->file, *image).seconds).first;
                double whole = known->second;
                // A negative end runs to the file's end, and an end past a known length is cut to
                // it. Example: whole 300, start 240, end -1 gives 60 s, shown as "1:00".
                double end = track->end < 0 || (whole > 0 && track->end > whole) ? whole : track->end;
                if (whole > 0 && track->start >= whole)
                    common::log::warn("player.cue", "\"", item.location, "\" starts past the end of its file (", whole,
                                      " s)");
                // A start past the end is only logged. end - start is then zero or negative and
                // shows "0:00".
                item.duration = LengthText(end - track->start);
                // With no sheet entry for the track, the title stays empty and titled is set
                // false.
                if (std::optional<TCueTrackInfo> info = sheets.Find(*track))
                    item.title = info->performer.empty() ? info->title : info->performer + " - " + info->title;
                else item.titled = false;
            }
        }
        batch.push_back(std::move(item));
        if (clock.Due(batch.size())) flush();
    }
    // Leftover rows are sent even when fewer than a batch. A worker that stopped early returned
    // above, so it posts neither these rows nor onDone.
    if (!batch.empty()) flush();
    // The last worker out tells that the scan is complete, after every batch.
    if (shared->running.fetch_sub(1) == 1)
        PostUnlessCancelled(ui_, shared, [shared] {
            if (shared->onDone) shared->onDone();
        });
}

}  // namespace player
