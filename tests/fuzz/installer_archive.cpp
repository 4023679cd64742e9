// A Forge or NeoForge installer jar: the archive, its install profile and version file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "loaders/forge_install.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  static const auto file =
      std::filesystem::temp_directory_path() / ("corvane-fuzz-installer-" + std::to_string(::getpid()) + ".jar");
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  if (auto archive = forge_install::Archive::open(file)) {
    if (auto profile = forge_install::read_archive_json(*archive, "install_profile.json"); profile && profile->is_object())
      (void)forge_install::read_archive_json(*archive, "/version.json");
    (void)forge_install::read_archive_entry(*archive, "data/client.lzma", 1 << 20);
  }
  std::filesystem::remove(file);
  return 0;
}
