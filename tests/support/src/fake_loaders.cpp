#include "corvane/test/fake_loaders.hpp"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "corvane/base/digest.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/fake_mojang.hpp"

namespace corvane::test {

FakeLoaderMeta::FakeLoaderMeta(Flavour flavour) : flavour_(flavour) {}

std::string FakeLoaderMeta::api() const { return flavour_ == Flavour::fabric ? "/v2" : "/v3"; }

void FakeLoaderMeta::use() {
  env_ = std::make_unique<ScopedEnv>(
      flavour_ == Flavour::fabric ? "CORVANE_FABRIC_META_URL" : "CORVANE_QUILT_META_URL", server_.base_url());
}

void FakeLoaderMeta::set_loader_list(const std::string& minecraft, std::string body) {
  server_.add_file(api() + "/versions/loader/" + minecraft, std::move(body), ETag::strong, "application/json");
}

void FakeLoaderMeta::set_game_list(const std::vector<std::string>& versions) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& version : versions) list.push_back({{"version", version}, {"stable", true}});
  server_.add_file(api() + "/versions/game", list.dump(), ETag::strong, "application/json");
}

void FakeLoaderMeta::set_profile(const std::string& minecraft, const std::string& loader, std::string body) {
  server_.add_file(fmt::format("{}/versions/loader/{}/{}/profile/json", api(), minecraft, loader), std::move(body),
                   ETag::strong, "application/json");
}

nlohmann::ordered_json FakeLoaderMeta::profile(const std::string& minecraft, const std::string& loader,
                                               nlohmann::ordered_json libraries) const {
  const std::string kind = flavour_ == Flavour::fabric ? "fabric" : "quilt";
  nlohmann::ordered_json profile;
  profile["id"] = fmt::format("{}-loader-{}-{}", kind, loader, minecraft);
  profile["inheritsFrom"] = minecraft;
  profile["releaseTime"] = "2024-12-03T10:22:46+0000";
  profile["time"] = "2024-12-03T10:22:46+0000";
  profile["type"] = "release";
  profile["mainClass"] = flavour_ == Flavour::fabric ? "net.fabricmc.loader.impl.launch.knot.KnotClient"
                                                     : "org.quiltmc.loader.impl.launch.knot.KnotClient";
  profile["arguments"] = {{"game", nlohmann::ordered_json::array()},
                          {"jvm", nlohmann::ordered_json::array({"-DFabricMcEmu= net.minecraft.client.main.Main "})}};
  profile["libraries"] = std::move(libraries);
  return profile;
}

FakeMaven::FakeMaven(std::string root) : root_(std::move(root)) {}

std::string FakeMaven::base() const { return server_.base_url() + root_; }

void FakeMaven::use(const std::string& variable) {
  env_.push_back(std::make_unique<ScopedEnv>(variable, server_.base_url()));
}

std::string FakeMaven::path(const std::string& relative_path) const { return root_ + "/" + relative_path; }

std::string FakeMaven::add(const std::string& relative_path, std::string bytes, bool with_sha1) {
  if (with_sha1) server_.add_file(path(relative_path) + ".sha1", digest::sha1_hex(bytes));
  server_.add_file(path(relative_path), std::move(bytes));
  return server_.url(path(relative_path));
}

void FakeMaven::set_metadata(const std::string& group_artifact_path, const std::vector<std::string>& versions) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <versioning>\n    <versions>\n";
  for (const auto& version : versions) xml += fmt::format("      <version>{}</version>\n", version);
  xml += "    </versions>\n  </versioning>\n</metadata>\n";
  server_.add_file(path(group_artifact_path + "/maven-metadata.xml"), std::move(xml), ETag::strong, "text/xml");
}

std::string compile_java_jar(const std::map<std::string, std::string>& sources, const std::string& main_class) {
  TempDir dir;
  std::vector<std::string> args{"-d", (dir.path() / "classes").string()};
  for (const auto& [name, text] : sources) {
    const auto file = dir.path() / (name + ".java");
    std::ofstream(file) << text;
    args.push_back(file.string());
  }
  auto compiled = run_program("/usr/bin/javac", args);
  if (compiled.exit_code != 0) throw std::runtime_error("javac failed: " + compiled.err);
  std::vector<std::pair<std::string, std::string>> entries{
      {"META-INF/MANIFEST.MF", fmt::format("Manifest-Version: 1.0\r\nMain-Class: {}\r\n", main_class)}};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / "classes")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    entries.emplace_back(entry.path().lexically_relative(dir.path() / "classes").string(), bytes.str());
  }
  return make_zip(entries);
}

}  // namespace corvane::test
