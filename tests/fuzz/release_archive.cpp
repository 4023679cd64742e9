// A release archive (tar.gz) unpacked into a fresh folder: whatever it holds, nothing
// appears outside that folder and nothing inside it is a link or a special file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "corvane/base/assert.hpp"
#include "releases/unpack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  using namespace corvane;
  static const fs::path work = fs::temp_directory_path() / ("corvane-fuzz-archive-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "stage");
  {
    std::ofstream out(work / "archive.tar.gz", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)releases::unpack_archive(work / "archive.tar.gz", releases::ArchiveKind::tar_gz, work / "stage" / "out",
                                 {.total_bytes = 1 << 20, .entries = 1000});
  for (const auto& e : fs::directory_iterator(work))
    CORVANE_ASSERT(e.path().filename() == "stage" || e.path().filename() == "archive.tar.gz", "a file outside");
  for (const auto& e : fs::recursive_directory_iterator(work / "stage")) {
    auto status = e.symlink_status();
    CORVANE_ASSERT(fs::is_regular_file(status) || fs::is_directory(status), "a link or special file unpacked");
  }
  fs::remove_all(work);
  return 0;
}
