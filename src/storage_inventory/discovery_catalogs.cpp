#include "storage_inventory/discovery_catalogs.hpp"

#include <sys/stat.h>
#include <cerrno>

namespace corvane::storage::inventory {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> copy_discovery_catalogs(const fs::path& source_folder,
                                                             const fs::path& destination) {
  // A new folder only: an existing one, even empty, may be someone's, and is refused.
  if (::mkdir(destination.c_str(), 0777) != 0)
    return std::unexpected(std::error_code(errno, std::generic_category()).message());
  for (const char* name : {"internals.json", "points.json"}) {
    std::error_code ec;
    fs::copy_file(source_folder / name, destination / name, fs::copy_options::none, ec);
    if (ec) return std::unexpected(ec.message());
  }
  return destination;
}

}  // namespace corvane::storage::inventory
