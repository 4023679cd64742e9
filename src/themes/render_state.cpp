#include "themes/render_state.hpp"

namespace corvane::themes {

bool& light_appearance_flag() {
  thread_local bool flag = false;
  return flag;
}

bool& glass_enabled_flag() {
  thread_local bool flag = false;
  return flag;
}

bool& embedded_render_flag() {
  thread_local bool flag = false;
  return flag;
}

AccentBlock& accent_state(std::optional<AccentBlock> initial) {
  thread_local AccentBlock block = initial ? *initial : default_accent_block();
  return block;
}

}  // namespace corvane::themes
