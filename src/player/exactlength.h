// The engine's demuxers only estimate some formats' lengths; the tag
// library reads them exactly from the headers. This joins the two.
#pragma once

#include "audio/engine.h"

namespace player {

// Frames of a Musepack file from its stream header, -1 for anything else.
audio::Engine::LengthProvider HeaderLengthProvider();

}  // namespace player
