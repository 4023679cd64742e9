#include "backend/work_folders.hpp"

#include <limits>

#include "corvane/base/text.hpp"

namespace corvane::backend {

std::optional<std::uint32_t> work_folder_pid(std::string_view name) {
  auto dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto hex = name.substr(dash + 1);
  if (hex.size() != 32 || !text::all_hex(hex, text::HexCase::any)) return std::nullopt;
  auto pid = text::parse_u64(name.substr(0, dash));
  if (!pid || *pid > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*pid);
}

}  // namespace corvane::backend
