// A natives archive unpacked for a launch: whatever its entries say, nothing is written
// outside the natives folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "corvane/base/assert.hpp"
#include "java_launch/version_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  namespace fs = std::filesystem;
  // One folder for the whole run, removed at its end.
  struct Folder {
    fs::path path;
    Folder() {
      std::string pattern = (fs::temp_directory_path() / "natives-fuzz-XXXXXX").string();
      const char* made = ::mkdtemp(pattern.data());
      CORVANE_ASSERT(made != nullptr, "no temporary folder");
      path = made;
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder folder;
  const fs::path& root = folder.path;
  fs::create_directories(root / "libraries");
  {
    std::ofstream out(root / "libraries" / "n.jar", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const java_launch::Record record = {
      {"id", "v"},
      {"libraries",
       {{{"name", "n:n:1"},
         {"natives", {{"linux", "natives"}}},
         {"downloads", {{"classifiers", {{"natives", {{"path", "n.jar"}}}}}}}}}}};
  const fs::path natives = root / "natives" / "v";
  (void)java_launch::extract_natives(record, root, java_launch::os_name, natives,
                                     java_launch::NativeLimits{256, 1 << 20, 4 << 20});
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto relative = entry.path().lexically_relative(root).string();
    CORVANE_ASSERT(relative == "libraries" || relative == "libraries/n.jar" || relative == "natives" ||
                       relative.starts_with("natives/v"),
                   "an archive entry written outside the natives folder");
    CORVANE_ASSERT(!entry.is_symlink(), "a link in the natives folder");
  }
  return 0;
}
