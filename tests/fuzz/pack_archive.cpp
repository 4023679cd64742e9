// A pack archive on any bytes: its kind, its pack.mcmeta, its manifest and its data pack
// kinds are read without a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "corvane/base/files.hpp"
#include "packs/datapacks.hpp"
#include "packs/packs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("corvane-fuzz-pack-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"p.zip", "p.cshader"}) {
    const auto file = folder / name;
    if (!files::write_atomic(file, input)) return 0;
    (void)packs::pack_file_kind(file);
    (void)packs::read_pack(file, packs::PackKind::resource, {}, true);
    (void)packs::read_pack(file, packs::PackKind::shader, {}, false);
    (void)packs::shader_pack_reference(file);
    (void)datapacks::count_kinds(file);
  }
  return 0;
}
