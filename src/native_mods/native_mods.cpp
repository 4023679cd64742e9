#include "native_mods/native_mods.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "backend/not_built.hpp"

namespace corvane::native_mods {

std::optional<int> internals_check_wrapper() {
  if (!std::getenv("CORVANE_INTERNALS_CHECK_MOD")) return std::nullopt;
  return backend::not_built_yet("the internals check of native mods");
}

std::optional<std::string> left_out_with_text(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto with = entry.find("with");
  if (with == entry.end() || !with->is_string()) return std::nullopt;
  return with->get<std::string>();
}

std::string llvm_copy_error_text(const std::filesystem::path& destination, const std::filesystem::path& source,
                                 std::error_code error) {
  return fmt::format("{} → {}: {}", destination.string(), source.string(), error.message());
}

}  // namespace corvane::native_mods
