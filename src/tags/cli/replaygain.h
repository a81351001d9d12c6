// orvelin-tags replaygain: measures files and writes their ReplayGain tags.
#pragma once

#include <string>
#include <vector>

namespace tags::cli {

// Returns the exit status (0 done, 1 a file failed, 2 usage error); prints
// one JSON object per measured file and reports failures on stderr.
int ReplayGainCommand(const std::vector<std::string>& args);

}  // namespace tags::cli
