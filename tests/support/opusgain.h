// Sets the output gain of an Ogg Opus file's identification header, which no
// encoder at hand writes. A header of its own: only tests that link the tag
// library (for the page checksum) include it.
#pragma once

#include <cstdint>
#include <string>

#include "support/files.h"
#include "tags/flac/oggstream.h"

namespace testenv {

// q78: the gain in 1/256 dB. False when the file does not start with an
// OpusHead page.
inline bool setOpusOutputGain(const std::string& path, int16_t q78) {
    std::string bytes = readFile(path);
    if (bytes.size() < 28 || bytes.compare(0, 4, "OggS") != 0) return false;
    const size_t segments = static_cast<uint8_t>(bytes[26]);
    size_t pageSize = 27 + segments, head = pageSize;
    for (size_t i = 0; i < segments && 27 + i < bytes.size(); ++i) pageSize += static_cast<uint8_t>(bytes[27 + i]);
    if (pageSize > bytes.size() || head + 19 > pageSize || bytes.compare(head, 8, "OpusHead") != 0) return false;
    bytes[head + 16] = static_cast<char>(static_cast<uint16_t>(q78) & 0xFF);
    bytes[head + 17] = static_cast<char>(static_cast<uint16_t>(q78) >> 8);
    std::string page = bytes.substr(0, pageSize);
    tags::SetOggPageChecksum(page);
    return writeFile(path, page + bytes.substr(pageSize));
}

}  // namespace testenv
