// Another launcher's instance files from any bytes: the first byte picks the layout, the rest
// is the file. Whatever the file says, a reader gives instances or nothing, and no version id
// or folder name from the file leads a read outside the launcher's folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "import/other_launchers.hpp"

namespace {

// One folder per input, removed afterwards.
struct Folder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("corvane-fuzz-launchers-" + std::to_string(::getpid()));
  Folder() { std::filesystem::create_directories(path / "instances" / "one"); }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

void write(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::import;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Folder scratch;
  const auto& root = scratch.path;
  const auto instance = root / "instances" / "one";
  switch (data[0] % 5) {
    case 0:
      write(root / "launcher_profiles.json", bytes);
      (void)read_official_profiles(root);
      break;
    case 1:
      write(instance / "mmc-pack.json", R"({"components":[{"uid":"net.minecraft","version":"1.21"}]})");
      write(instance / "instance.cfg", bytes);
      (void)read_mmc_instance(instance, "MultiMC");
      write(instance / "mmc-pack.json", bytes);
      (void)read_mmc_root(root, "MultiMC");
      break;
    case 2:
      write(instance / "instance.json", bytes);
      (void)read_atlauncher_root(root);
      break;
    case 3:
      write(instance / "minecraftinstance.json", bytes);
      write(instance / "options.txt", "");
      (void)read_curseforge_instances_folder(root / "instances");
      break;
    default:
      write(instance / "manifest.json", bytes);
      (void)read_launcher_folder(instance);
      break;
  }
  return 0;
}
