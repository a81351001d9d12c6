/*
 * Walks a folder tree for files that match a set of masks and feeds them to the callbacks in
 * TSearchEvents; AddFolderThread runs that walk on a worker thread, and TGridAppender writes rows
 * into a grid on the UI thread. search goes depth first. It lists each folder with listFolder,
 * reports the folder's matching files before entering its subfolders, and records each folder's
 * device and inode pair in one set shared by the whole walk, so a folder reached twice is skipped.
 * The worker gathers rows and progress text into batches and posts them with PostUnlessCancelled,
 * through the shared link whose Cancel Stop calls. TGridAppender holds one grid update open from
 * construction until Finish; rows added after Finish are dropped.
 */
#include "player/foldersearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "common/text.h"
#include "player/m3u.h"
#include "player/mediafiles.h"
#include "player/workerlink.h"

namespace player {

namespace {

// A listing entry; directory is also true for a link or an entry of unknown type when stat
// resolves it to a folder.
struct TEntry {
    std::string name;
    bool directory;
};

// One folder's entries in name order; false when it cannot be listed.
bool listFolder(const std::string& folder, std::vector<TEntry>& out, std::pair<dev_t, ino_t>& id) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    struct stat self {};
    // The folder's identity comes from the open handle; if fstat fails, id stays as the caller set
    // it.
    if (::fstat(::dirfd(d), &self) == 0) id = {self.st_dev, self.st_ino};
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool directory = e->d_type == DT_DIR;
        // For links and for DT_UNKNOWN, stat follows the entry, so a link to a folder counts as a
        // folder and a broken link counts as a file. folder + name only makes a valid path when
        // folder ends with "/".
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            directory = ::stat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        out.push_back({std::move(name), directory});
    }
    ::closedir(d);
    // Case is ignored first, and ties fall back to byte order, so names that differ only in case
    // keep a fixed order: "B.mp3" comes before "b.mp3".
    std::sort(out.begin(), out.end(), [](const TEntry& a, const TEntry& b) {
        int c = common::compareNoCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return true;
}

// Returns false only when it finds stop set. A folder that cannot be listed, or was already seen,
// counts as done, and the walk goes on with its siblings.
bool search(const std::string& folder, const std::vector<std::string>& masks, bool subfolders,
            const TSearchEvents& events, const std::atomic<bool>* stop, std::set<std::pair<dev_t, ino_t>>& seen) {
    if (stop && stop->load(std::memory_order_relaxed)) return false;
    std::vector<TEntry> entries;
    std::pair<dev_t, ino_t> id{0, 0};
    if (!listFolder(folder, entries, id)) return true;
    // Checked after listing, so a folder reached again through a link costs one listing but gives
    // no files and no recursion.
    if (!seen.insert(id).second) return true;
    bool first = true;
    std::vector<std::string> found;
    for (const TEntry& e : entries) {
        if (e.directory) continue;
        // Progress is reported once per folder, with its first non-folder entry in name order,
        // whether or not that entry matches a mask; a folder holding only subfolders reports
        // nothing here.
        if (first && events.onProgress) events.onProgress(folder + e.name);
        first = false;
        if (!MatchesAnyMask(e.name, masks)) continue;
        // onFolderFiles takes precedence; onFile is called only when onFolderFiles is unset.
        if (events.onFolderFiles) found.push_back(folder + e.name);
        else if (events.onFile) events.onFile(folder + e.name);
    }
    // A folder with no matching files makes no onFolderFiles call.
    if (events.onFolderFiles && !found.empty()) events.onFolderFiles(std::move(found));
    if (!subfolders) return true;
    for (const TEntry& e : entries) {
        // The dot rule applies only to folders; hidden files were already handled in the loop
        // above.
        if (!e.directory || e.name.starts_with('.')) continue;
        if (events.onProgress) events.onProgress(folder + e.name);
        // A false from any depth returns at once through every level, so a stop ends the whole
        // walk.
        if (!search(folder + e.name + "/", masks, subfolders, events, stop, seen)) return false;
    }
    return true;
}

// Zero-padded to at least four digits: 7 gives "0007", and 12345 stays "12345".
std::string number4(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.4d", n);
    return buf;
}

}  // namespace

// A fresh visited set for each call, so separate searches do not affect each other.
bool SearchFolder(const std::string& folder, const std::vector<std::string>& masks, bool subfolders,
                  const TSearchEvents& events, const std::atomic<bool>* stop) {
    std::set<std::pair<dev_t, ino_t>> seen;
    return search(folder, masks, subfolders, events, stop, seen);
}

// number, title, duration, location; the title is only the file name until tags are read.
std::vector<std::string> NewRowCells(const std::string& location, const std::string& number) {
    return {number, ExtractOnlyFileName(location), "0:00", location};
}

std::vector<std::string> NewRowCells(const TNewRow& row, const std::string& number) {
    return {number, row.title, row.duration, row.location};
}

// --- AddFolderThread ----------------------------------------------------------

struct AddFolderThread::TShared : TWorkerLink {
    OnBatch onBatch;
    OnDone onDone;
};

// The callbacks live in the shared block rather than in this object, so tasks the worker posts
// reach them through their own shared pointer.
AddFolderThread::AddFolderThread(ui::Dispatcher& ui, std::string folder, std::vector<std::string> masks,
                                 bool subfolders, OnBatch onBatch, OnDone onDone)
    : ui_(ui), folder_(std::move(folder)), masks_(std::move(masks)), subfolders_(subfolders),
      shared_(std::make_shared<TShared>()) {
    shared_->onBatch = std::move(onBatch);
    shared_->onDone = std::move(onDone);
}

// Stopping and joining here keeps the worker's captured this from outliving the object.
AddFolderThread::~AddFolderThread() { Stop(); }

void AddFolderThread::Start() {
    // A second call while the worker exists starts nothing.
    if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void AddFolderThread::Stop() {
    // Cancel comes before the join, which waits for Execute to return.
    shared_->Cancel();
    if (thread_.joinable()) thread_.join();
}

void AddFolderThread::Execute() {
    // Every posted task captures this copy, which keeps the callbacks and the cancel state alive
    // even if the thread object is gone before the UI runs them.
    auto shared = shared_;
    TBatch batch;
    TBatchClock clock(512);
    auto flush = [&] {
        // The posted task carries the full batch through a shared pointer, while batch starts over
        // empty for the rows that follow.
        auto posted = std::make_shared<TBatch>(std::move(batch));
        batch = TBatch{};
        clock.Sent();
        PostUnlessCancelled(ui_, shared, [shared, posted] {
            if (shared->onBatch) shared->onBatch(*posted);
        });
    };
    TSearchEvents events;
    events.onProgress = [&](const std::string& text) {
        batch.progress = text;
        // A progress update only replaces the text; it goes out together with rows whenever the
        // clock says a batch is due.
        if (clock.Due(batch.rows.size())) flush();
    };
    events.onFolderFiles = [&](std::vector<std::string> paths) {
        // Handing over a whole folder at a time is what lets ExpandAddedFiles pair a CUE sheet
        // with the files next to it.
        for (TNewRow& row : ExpandAddedFiles(paths)) batch.rows.push_back(std::move(row));
        if (clock.Due(batch.rows.size())) flush();
    };
    // A stopped search returns without a last flush and without onDone, so a cancelled add never
    // reports that it finished.
    if (!SearchFolder(folder_, masks_, subfolders_, events, &shared->stop)) return;
    if (!batch.rows.empty() || !batch.progress.empty()) flush();
    PostUnlessCancelled(ui_, shared, [shared] {
        if (shared->onDone) shared->onDone();
    });
}

// --- TGridAppender ------------------------------------------------------------

TGridAppender::TGridAppender(ui::TStringGrid& grid) : grid_(grid), first_(grid.RowCount()), counter_(grid.RowCount()) {
    // Pairs with EndUpdate in Finish; the destructor calls Finish, so the pair closes even if the
    // caller never does.
    grid_.BeginUpdate();
}

TGridAppender::~TGridAppender() { Finish(); }

void TGridAppender::Add(const std::string& path) { Add(TNewRow{path, ExtractOnlyFileName(path), "0:00"}); }

void TGridAppender::Add(const TNewRow& row) {
    if (!open_) return;
    // Grows by 100 when the next row is past the end: a grid of 10 rows adding its first row
    // becomes 110 rows, with 99 to spare.
    if (counter_ >= grid_.RowCount()) grid_.SetRowCount(grid_.RowCount() + 100);
    // The number is the zero-based row index, so row 10 gets "0010".
    grid_.SetRowCells(counter_, NewRowCells(row, number4(counter_)));
    ++counter_;
}

void TGridAppender::Finish() {
    // Finish runs once; any Add after it does nothing.
    if (!open_) return;
    open_ = false;
    // Spare rows from the last block are cut off: 110 rows with counter_ at 11 shrink to 11.
    if (grid_.RowCount() > counter_) grid_.SetRowCount(counter_);
    grid_.EndUpdate();
}

}  // namespace player
