/*
 * Creates a uniquely named folder under the system's temporary directory and deletes it, with
 * everything inside, when the TempDir is destroyed. Every path is `path` plus a name, so `at` and
 * `file` rely on `path` ending in a slash.
 */
#include "support/tempdir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "support/files.h"

namespace fs = std::filesystem;

namespace testenv {
namespace {

std::string makeFolder() {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable buffer that ends in
    // them.
    std::string pattern = (fs::temp_directory_path() / "orvelin-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
    return pattern + "/";
}

}  // namespace

TempDir::TempDir() : path(makeFolder()) {}

TempDir::~TempDir() {
    // A test may have left a folder read-only; make every one writable again first.
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    // The error_code overloads keep the destructor from throwing. The root is made writable first
    // so that the walk can descend into it, and symlinks are skipped so that no permissions change
    // outside the folder.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

std::string TempDir::at(std::string_view name) const { return path + std::string(name); }

std::string TempDir::file(std::string_view name, std::string_view content) const {
    std::string p = at(name);
    // For a plain name the parent is the folder itself, so this does nothing. The overload without
    // error_code throws on failure.
    fs::create_directories(fs::path(p).parent_path());
    writeFile(p, content);
    return p;
}

std::vector<std::string> TempDir::entries() const { return entriesOf(path); }

std::vector<std::string> TempDir::entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // On a missing folder the iterator is set to end, so the list comes back empty.
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testenv
