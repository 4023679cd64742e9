// A warm reinstall of an installed Forge version: with every file in place it asks only for
// digests (the installer's and those of libraries that list none) and runs no processor. The
// repository is an in-memory fetcher that counts requests; the processor is a real Java class
// compiled with javac, so the cold install that sets the stage patches for real.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zip.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "corvane/base/digest.hpp"
#include "loaders/loaders.hpp"

namespace {

using corvane::digest::sha1_hex;
using Json = nlohmann::ordered_json;

std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, bytes] : entries)
    zip_file_add(archive, name.c_str(), zip_source_buffer(archive, bytes.data(), bytes.size(), 0), ZIP_FL_OVERWRITE);
  zip_close(archive);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  std::string bytes(static_cast<std::size_t>(zip_source_tell(buffer)), '\0');
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class CountingFetcher : public corvane::sources::Fetcher {
 public:
  std::expected<std::string, std::string> fetch(std::string_view url) const override {
    requests++;
    if (url.ends_with(".sha1")) digests++;
    std::lock_guard lock(mutex);
    auto it = files.find(std::string(url));
    if (it == files.end()) return std::unexpected(std::string(url) + " answered 404");
    return it->second;
  }
  void add(const std::string& url, const std::string& bytes, bool with_sha1) {
    files[url] = bytes;
    if (with_sha1) files[url + ".sha1"] = sha1_hex(bytes);
  }
  mutable std::atomic<std::size_t> requests{0}, digests{0};
  mutable std::mutex mutex;
  std::map<std::string, std::string> files;
};

void BM_ForgeWarmReinstall(benchmark::State& state) {
  const auto work = std::filesystem::temp_directory_path() / "corvane-bench-forge";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work / "src");
  std::ofstream(work / "src/Writer.java") << "import java.nio.file.*;\n"
                                             "public class Writer { public static void main(String[] a) throws Exception {\n"
                                             "  Files.createDirectories(Paths.get(a[0]).getParent());\n"
                                             "  Files.write(Paths.get(a[0]), a[1].getBytes(\"UTF-8\")); } }\n";
  if (std::system(("javac -d '" + (work / "classes").string() + "' '" + (work / "src/Writer.java").string() + "'").c_str()) != 0) {
    state.SkipWithError("javac is needed");
    return;
  }
  const std::string writer = zip_of({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: Writer\n"},
                                     {"Writer.class", slurp(work / "classes/Writer.class")}});

  ::setenv("CORVANE_FORGE_MAVEN_URL", "http://forge.bench", 1);
  CountingFetcher fetcher;
  Json libraries = Json::array();
  for (int i = 0; i < 40; ++i) {
    const auto path = fmt::format("net/bench/lib{0}/1/lib{0}-1.jar", i);
    const std::string bytes(64 * 1024, static_cast<char>('a' + i % 26));
    const auto url = "http://forge.bench/" + path;
    // Every tenth library lists no digest, as some loaders' version files do.
    const bool listed = i % 10 != 0;
    fetcher.add(url, bytes, true);
    Json artifact{{"path", path}, {"url", url}};
    if (listed) artifact["sha1"] = sha1_hex(bytes);
    libraries.push_back(Json{{"name", fmt::format("net.bench:lib{}:1", i)}, {"downloads", {{"artifact", artifact}}}});
  }
  Json outputs = Json::object();
  Json processors = Json::array();
  for (int i = 0; i < 3; ++i) {
    const auto out = fmt::format("{{ROOT}}/libraries/net/bench/patched/1/patched-1-{}.jar", i);
    const auto content = fmt::format("patched{}", i);
    processors.push_back(Json{{"jar", "net.bench:writer:1"},
                              {"args", {out, content}},
                              {"outputs", {{out, fmt::format("'{}'", sha1_hex(content))}}}});
  }
  const Json profile{{"minecraft", "1.20.1"},
                     {"json", "/version.json"},
                     {"libraries", Json::array({Json{{"name", "net.bench:writer:1"},
                                                     {"downloads",
                                                      {{"artifact",
                                                        {{"path", "net/bench/writer/1/writer-1.jar"},
                                                         {"url", ""},
                                                         {"sha1", sha1_hex(writer)}}}}}}})},
                     {"data", Json::object()},
                     {"processors", processors}};
  const Json version_file{{"id", "forge"}, {"inheritsFrom", "1.20.1"}, {"libraries", libraries}};
  fetcher.add("http://forge.bench/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
              zip_of({{"install_profile.json", profile.dump()},
                      {"version.json", version_file.dump()},
                      {"maven/net/bench/writer/1/writer-1.jar", writer}}),
              true);
  const auto root = work / "game";
  std::filesystem::create_directories(root / "versions/1.20.1");
  std::ofstream(root / "versions/1.20.1/1.20.1.jar") << zip_of({{"Main.class", "client"}});

  std::size_t patched = 0;
  const corvane::loaders::InstallContext context{
      .game_root = root,
      .java = "/usr/bin/java",
      .fetcher = &fetcher,
      .progress = [&](const std::string& line) { patched += line.starts_with("Patching") ? 1 : 0; }};
  auto cold = corvane::loaders::install({corvane::loaders::LoaderKind::forge, "47.2.0"}, "1.20.1", context);
  if (!cold) {
    state.SkipWithError(cold.error().c_str());
    return;
  }
  const std::size_t cold_requests = fetcher.requests;
  fetcher.requests = 0;
  fetcher.digests = 0;
  patched = 0;
  std::size_t rounds = 0;
  for (auto _ : state) {
    auto warm = corvane::loaders::install({corvane::loaders::LoaderKind::forge, "47.2.0"}, "1.20.1", context);
    if (!warm) state.SkipWithError(warm.error().c_str());
    ++rounds;
  }
  state.counters["cold_requests"] = static_cast<double>(cold_requests);
  state.counters["requests"] = static_cast<double>(fetcher.requests) / static_cast<double>(rounds);
  state.counters["digest_requests"] = static_cast<double>(fetcher.digests) / static_cast<double>(rounds);
  state.counters["processors_run"] = static_cast<double>(patched);
  std::filesystem::remove_all(work);
}
BENCHMARK(BM_ForgeWarmReinstall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
