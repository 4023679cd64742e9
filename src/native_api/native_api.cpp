#include "native_api/native_api.hpp"

#include <cstdint>
#include <limits>

#include "corvane/base/files.hpp"

namespace corvane::native_api {

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> read_listed_files(
    std::span<const std::pair<std::string, std::filesystem::path>> entries) {
  std::vector<std::pair<std::string, std::string>> read;
  read.reserve(entries.size());
  for (const auto& [name, path] : entries) {
    if (name == "uses.json") continue;
    // Whole files, as listed; the reader still refuses what is not a regular file.
    auto bytes = files::read(path, std::numeric_limits<std::uint64_t>::max());
    if (!bytes) return std::unexpected(bytes.error());
    read.emplace_back(name, std::move(*bytes));
  }
  return read;
}

}  // namespace corvane::native_api
