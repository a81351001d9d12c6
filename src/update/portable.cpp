#include "update/portable.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace update {

namespace {

// Runs tar with these arguments (no shell); its standard output when it
// succeeds, nothing otherwise.
std::optional<std::string> runTar(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    std::string program = "tar";
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "tar", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(pipeFds[0]);
    if (rc != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// Where the running program lies inside the archive's top folder: the
// longest entry path that the executable's path ends with.
struct TLayout {
    std::string top;       // the archive's one top folder
    std::string relative;  // the executable below it ("orvelin", "bin/orvelin")
};

std::optional<TLayout> findLayout(const std::string& listing, const fs::path& executable) {
    std::istringstream lines(listing);
    std::string entry, top;
    std::optional<TLayout> best;
    const std::string exe = executable.generic_string();
    while (std::getline(lines, entry)) {
        while (entry.starts_with("./")) entry.erase(0, 2);
        if (entry.empty()) continue;
        size_t slash = entry.find('/');
        std::string first = entry.substr(0, slash);
        if (top.empty()) top = first;
        if (first != top || first == ".." || entry.find("/../") != std::string::npos) return std::nullopt;
        if (slash == std::string::npos || slash + 1 >= entry.size()) continue;
        std::string rel = entry.substr(slash + 1);
        if (exe.size() > rel.size() && exe.ends_with("/" + rel) && (!best || rel.size() > best->relative.size()))
            best = TLayout{top, rel};
    }
    return best;
}

// Entries moved from the old program folder into the new one, relative to
// the folders' tops, in order; undone backwards.
struct TMoves {
    fs::path from, to;
    std::vector<fs::path> done;

    bool move(const fs::path& relative, std::string& error) {
        std::error_code ec;
        fs::rename(from / relative, to / relative, ec);
        if (ec) {
            error = "cannot move " + (from / relative).string() + ": " + ec.message();
            return false;
        }
        done.push_back(relative);
        return true;
    }
    void undo() {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            std::error_code ec;
            fs::rename(to / *it, from / *it, ec);
        }
        done.clear();
    }
};

bool isRealDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

// The user's settings, playlists and portable.ini replace whatever the new
// program brings in their place.
bool moveKept(TMoves& moves, const fs::path& exeDirInTree, std::string& error) {
    for (const char* name : kKeptEntries) {
        fs::path relative = exeDirInTree / name;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(moves.from / relative, ec))) continue;
        if (fs::exists(fs::symlink_status(moves.to / relative, ec))) fs::remove_all(moves.to / relative, ec);
        if (!moves.move(relative, error)) return false;
    }
    return true;
}

// Everything else of the old folder that the new program does not have
// (music kept beside the player, a language file of the user's own) goes
// across too; where both have an entry, the new program's wins. `skip` is
// the downloaded archive, which is used up.
bool moveUnknown(TMoves& moves, const fs::path& relative, const fs::path& skip, std::string& error) {
    std::error_code ec;
    std::vector<fs::path> names;
    for (const fs::directory_entry& e : fs::directory_iterator(moves.from / relative, ec))
        names.push_back(e.path().filename());
    if (ec) {
        error = "cannot read " + (moves.from / relative).string() + ": " + ec.message();
        return false;
    }
    for (const fs::path& name : names) {
        fs::path entry = relative / name;
        if (fs::equivalent(moves.from / entry, skip, ec)) continue;
        if (!fs::exists(fs::symlink_status(moves.to / entry, ec))) {
            if (!moves.move(entry, error)) return false;
        } else if (isRealDirectory(moves.from / entry) && isRealDirectory(moves.to / entry)) {
            if (!moveUnknown(moves, entry, skip, error)) return false;
        }
    }
    return true;
}

}  // namespace

TPortableSwitch SwitchPortableProgram(const std::string& archive, const std::string& executable) {
    TPortableSwitch result;
    std::optional<std::string> listing = runTar({"-tzf", archive});
    if (!listing) {
        result.error = "cannot read the archive " + archive;
        return result;
    }
    fs::path exe = fs::path(executable).lexically_normal();
    std::optional<TLayout> layout = findLayout(*listing, exe);
    if (!layout) {
        result.error = "the archive holds no program at this program's place";
        return result;
    }
    std::string exeText = exe.generic_string();
    fs::path root = exeText.substr(0, exeText.size() - layout->relative.size() - 1);
    fs::path parent = root.parent_path();
    fs::path exeDirInTree = fs::path(layout->relative).parent_path();

    // Unpacked beside the program, so that the renames stay on one file system.
    std::string pattern = (parent / ("." + root.filename().string() + ".update-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        result.error = "cannot make a folder beside " + root.string();
        return result;
    }
    fs::path staging = pattern;
    auto cleanup = [&] {
        std::error_code ec;
        fs::remove_all(staging, ec);
    };
    if (!runTar({"-xzf", archive, "-C", staging.string(), "--no-same-owner", "--no-same-permissions"})) {
        cleanup();
        result.error = "cannot unpack the archive";
        return result;
    }
    fs::path fresh = staging / layout->top;
    std::error_code ec;
    if (fs::symlink_status(fresh, ec).type() != fs::file_type::directory ||
        !fs::is_regular_file(fresh / layout->relative, ec)) {
        cleanup();
        result.error = "the unpacked archive holds no program";
        return result;
    }

    // Named before anything moves, since its path may pass through them.
    const fs::path usedArchive = fs::canonical(archive, ec);
    TMoves moves{root, fresh, {}};
    if (!moveKept(moves, exeDirInTree, result.error) || !moveUnknown(moves, fs::path(), usedArchive, result.error)) {
        moves.undo();
        cleanup();
        return result;
    }
    fs::path retired = staging / ("old-" + root.filename().string());
    fs::rename(root, retired, ec);
    if (ec) {
        result.error = "cannot move the old program aside: " + ec.message();
        moves.undo();
        cleanup();
        return result;
    }
    fs::rename(fresh, root, ec);
    if (ec) {
        result.error = "cannot put the new program in place: " + ec.message();
        std::error_code back;
        fs::rename(retired, root, back);
        moves.undo();
        cleanup();
        return result;
    }
    // The running process keeps its open files; what is left of the old
    // tree is the old program's own, and it goes now.
    cleanup();
    result.ok = true;
    return result;
}

}  // namespace update
