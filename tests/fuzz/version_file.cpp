// A version file as Mojang's metadata service gives it: the download jobs of its files on
// three machines and the Java it asks for. Every job must land inside the game folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "corvane/base/assert.hpp"
#include "java_runtimes/java_runtimes.hpp"
#include "mojang/mojang.hpp"

namespace {

bool inside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto relative = path.lexically_relative(root);
  if (relative.empty()) return false;
  for (const auto& part : relative)
    if (part == ".." || part == "." || part.empty()) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = mojang::parse_json(text);
  if (!file) return 0;
  (void)java_runtimes::java_need(*file);
  static const std::filesystem::path root = "/game";
  static const auto pin = sources::pin_of_version("1.21.4", std::string(40, 'a'));
  for (const char* arch : {"x86_64", "x86", "arm64"}) {
    auto jobs = mojang::game_file_jobs(*file, pin, root, mojang::Machine{"linux", arch});
    if (!jobs) continue;
    std::size_t libraries = 0;
    for (const auto& job : jobs->files) libraries += inside(job.path, root / "libraries") ? 1 : 0;
    CORVANE_ASSERT(libraries == jobs->libraries, "the library count does not match the jobs");
    for (const auto& job : jobs->files) CORVANE_ASSERT(inside(job.path, root), "a game file outside the game folder");
    CORVANE_ASSERT(jobs->asset_index && inside(jobs->asset_index->path, root / "assets" / "indexes"),
                   "the asset index outside its folder");
  }
  return 0;
}
