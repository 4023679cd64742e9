#pragma once

#include <corvane/ui/element.hpp>

namespace corvane::ui::qt {

// A small page that shows what the element layer draws, for the snapshot hook of test builds.
Element demo_view(Window& window);

}  // namespace corvane::ui::qt
