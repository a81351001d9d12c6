// Replacing a portable copy of the program with a verified archive of a newer
// one: the archive is unpacked beside the program, the user's settings and
// playlists move into it with whatever else of the old folder the new
// program does not have, and the folders swap by renaming, so that at every
// moment one whole program stands at the program's path.
#pragma once

#include <string>

namespace update {

// What stays with the user across versions, relative to the executable's
// folder: the settings, the playlists and the file that makes a copy portable.
inline constexpr const char* kKeptEntries[] = {"Config", "Playlist", "portable.ini"};

struct TPortableSwitch {
    bool ok = false;
    std::string error;  // why not, for the log; the old program is then untouched
};

// `archive`: a gzip tar with one top folder, the program as it is installed.
// `executable`: the running program; the folder swapped is the one the
// archive's top folder stands for (the executable's folder, or the folder
// above it when the archive keeps the program in bin/). The archive itself
// may lie inside the old folder; it goes with it.
TPortableSwitch SwitchPortableProgram(const std::string& archive, const std::string& executable);

}  // namespace update
