// file:// URLs of local paths, as desktops pass files and read covers.
#pragma once

#include <string>
#include <string_view>

namespace common {

// A file:// URL of an absolute path, every byte but the unreserved ones and
// "/" percent-encoded.
std::string FileUrl(std::string_view path);
// The local path of a file:// URL ("file:///a%20b", "file://localhost/a"), or
// empty when the text is no such URL (another scheme, another host, a bad
// escape, or an encoded NUL).
std::string FileUrlPath(std::string_view url);

}  // namespace common
