// Version texts: how two compare, and what a server's version file says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace update {

// 1 when `server` is newer than `local`, -1 when older, 0 when equal. Both
// are split at "."; a missing part or one that is not a whole number counts
// as 0, so "2.9" equals "2.9.0.0" and "3.0 beta" is "3.0".
int CompareVersions(std::string_view local, std::string_view server);

// The version a server's version file holds: the body without white space
// and control characters at either end; nothing when that leaves it empty.
std::optional<std::string> VersionFromBody(std::string_view body);

// A version safe inside a file name: digits and dots only, not empty, no
// empty part, at most 64 characters.
bool IsPlainVersion(std::string_view version);

}  // namespace update
