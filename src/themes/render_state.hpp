#pragma once

#include <optional>

#include "themes/palette.hpp"

namespace corvane::themes {

// Values the drawing thread sets at the start of every frame so that builders need not be
// handed the palette. Each thread has its own; a thread that never set them sees the defaults.

// True for the light appearance; false (dark) on a new thread.
bool& light_appearance_flag();
// True while frosted-glass panels are on; false on a new thread.
bool& glass_enabled_flag();
// True while a host draws a settings block inside its own frame; false on a new thread.
bool& embedded_render_flag();
// The accent block in force. On first use on a thread it is `initial` when given, else the
// default block; later calls ignore `initial`.
AccentBlock& accent_state(std::optional<AccentBlock> initial = std::nullopt);

}  // namespace corvane::themes
