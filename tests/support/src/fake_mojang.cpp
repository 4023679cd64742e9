#include "corvane/test/fake_mojang.hpp"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <set>
#include <stdexcept>

#include "corvane/base/digest.hpp"

namespace corvane::test {

namespace {

constexpr const char* runtime_index_path = "/launcher/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

std::string sha1(const std::string& bytes) { return digest::sha1_hex(bytes); }

}  // namespace

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Built in memory: fixtures make a dozen archives each, and files would cost more than the work.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) throw std::runtime_error("zip_source_buffer_create failed");
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(buffer);
    throw std::runtime_error("zip_open_from_source failed");
  }
  for (const auto& [name, bytes] : entries) {
    if (!name.empty() && name.back() == '/') {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      if (source) zip_source_free(source);
      zip_discard(archive);
      zip_source_free(buffer);
      throw std::runtime_error("zip_file_add failed");
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(buffer);
    throw std::runtime_error("zip_close failed");
  }
  zip_stat_t stat;
  std::string bytes;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    const auto read = zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) bytes.clear();
  }
  zip_source_free(buffer);
  if (bytes.empty()) throw std::runtime_error("the archive could not be read back");
  return bytes;
}

std::filesystem::path real_java() {
  const char* path = std::getenv("PATH");
  std::string value = path ? path : "";
  std::size_t start = 0;
  while (start <= value.size()) {
    auto end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    std::filesystem::path candidate = std::filesystem::path(value.substr(start, end - start)) / "java";
    std::error_code ec;
    auto resolved = std::filesystem::canonical(candidate, ec);
    if (!ec && ::access(resolved.c_str(), X_OK) == 0) return resolved;
    start = end + 1;
  }
  return {};
}

std::string FakeMojang::add(const std::string& path, std::string body) {
  server_.add_file(path, std::move(body));
  return server_.url(path);
}

nlohmann::json FakeMojang::file_entry(const std::string& path, std::string body) {
  nlohmann::json entry = {{"sha1", sha1(body)}, {"size", body.size()}};
  entry["url"] = add(path, std::move(body));
  return entry;
}

FakeMojang::FakeMojang(std::size_t asset_objects) {
  using nlohmann::json;
  const std::string id = version_id;

  std::string client = make_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}, {"net/minecraft/Main.class", "client"}});
  auto client_entry = file_entry("/files/client.jar", client);
  client_sha1_ = client_entry["sha1"];
  expected_.push_back(fmt::format("versions/{0}/{0}.jar", id));
  expected_.push_back(fmt::format("versions/{0}/{0}.json", id));

  json libraries = json::array();
  auto library = [&](const std::string& name, const std::string& path, json extra, bool wanted) {
    auto artifact = file_entry("/libraries/" + path, make_zip({{"lib/" + name + ".class", name}}));
    artifact["path"] = path;
    json lib = {{"name", name}, {"downloads", {{"artifact", artifact}}}};
    lib.update(extra);
    libraries.push_back(lib);
    (wanted ? expected_ : foreign_).push_back("libraries/" + path);
  };
  library("com.example:plain:1.0", "com/example/plain/1.0/plain-1.0.jar", json::object(), true);
  library("com.example:linux:1.0", "com/example/linux/1.0/linux-1.0.jar",
          {{"rules", json::array({{{"action", "allow"}, {"os", {{"name", "linux"}}}}})}}, true);
  library("com.example:not-osx:1.0", "com/example/not-osx/1.0/not-osx-1.0.jar",
          {{"rules", json::array({{{"action", "allow"}},
                                  {{"action", "disallow"}, {"os", {{"name", "osx"}}}}})}},
          true);
  library("com.example:osx:1.0", "com/example/osx/1.0/osx-1.0.jar",
          {{"rules", json::array({{{"action", "allow"}, {"os", {{"name", "osx"}}}}})}}, false);
  library("com.example:arm:1.0", "com/example/arm/1.0/arm-1.0-natives-linux-arm64.jar",
          {{"rules", json::array({{{"action", "allow"}, {"os", {{"name", "linux"}, {"arch", "arm64"}}}}})}}, false);
  library("com.example:empty-rules:1.0", "com/example/empty-rules/1.0/empty-rules-1.0.jar",
          {{"rules", json::array()}}, false);

  // A natives jar as old versions ship them: META-INF to leave out and an entry that
  // points outside the folder it is unpacked into.
  {
    const std::string path = "org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-linux.jar";
    auto natives = file_entry("/libraries/" + path, make_zip({{"META-INF/", ""},
                                                              {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                                              {"liblwjgl64.so", "native"},
                                                              {"../escaped.so", "outside"}}));
    natives["path"] = path;
    const std::string windows_path = "org/lwjgl/lwjgl-platform/2.9.4/lwjgl-platform-2.9.4-natives-windows-64.jar";
    auto windows = file_entry("/libraries/" + windows_path, "windows natives");
    windows["path"] = windows_path;
    libraries.push_back({{"name", "org.lwjgl.lwjgl:lwjgl-platform:2.9.4"},
                         {"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}}},
                         {"downloads", {{"classifiers", {{"natives-linux", natives}, {"natives-windows-64", windows}}}}}});
    expected_.push_back("libraries/" + path);
    foreign_.push_back("libraries/" + windows_path);
  }

  auto logging = file_entry("/files/client-1.12.xml", "<Configuration/>\n");
  logging["id"] = "client-1.12.xml";
  expected_.push_back("assets/log_configs/client-1.12.xml");

  json objects = json::object();
  std::set<std::string> hashes;
  for (std::size_t i = 0; i < asset_objects; ++i) {
    std::string body = fmt::format("asset object {}\n", i);
    const auto hash = sha1(body);
    add(fmt::format("/resources/{}/{}", hash.substr(0, 2), hash), body);
    objects[fmt::format("minecraft/sounds/sound{}.ogg", i)] = {{"hash", hash}, {"size", body.size()}};
    hashes.insert(hash);
  }
  if (!objects.empty()) objects["minecraft/sounds/same-as-first.ogg"] = objects.begin().value();
  hashes_.assign(hashes.begin(), hashes.end());
  for (const auto& hash : hashes_) expected_.push_back(fmt::format("assets/objects/{}/{}", hash.substr(0, 2), hash));
  auto index = file_entry(asset_index_path(), json{{"objects", objects}}.dump());
  index["id"] = "17";
  expected_.push_back("assets/indexes/17.json");

  version_file_ = {{"id", id},
                   {"type", "release"},
                   {"downloads", {{"client", client_entry}}},
                   {"libraries", libraries},
                   {"logging", {{"client", {{"argument", "-Dlog4j.configurationFile=${path}"}, {"file", logging}}}}},
                   {"assetIndex", index},
                   {"javaVersion", {{"component", runtime_component}, {"majorVersion", 17}}}};
  publish_version_file();

  // The runtime: a launcher script for the machine's Java, its release file, a link.
  const auto java = real_java();
  json files = json::object();
  files["bin"] = {{"type", "directory"}};
  auto raw = [&](const std::string& name, std::string body, bool executable) {
    auto entry = file_entry("/runtime/" + name, std::move(body));
    return json{{"type", "file"}, {"executable", executable}, {"downloads", {{"raw", entry}}}};
  };
  files["bin/java"] = raw("bin/java", fmt::format("#!/bin/sh\nexec '{}' \"$@\"\n", java.string()), true);
  files["release"] = raw("release", fmt::format("JAVA_VERSION=\"{}\"\nIMPLEMENTOR=\"Fake\"\n", runtime_version), false);
  files["lib"] = {{"type", "directory"}};
  files["lib/release-link"] = {{"type", "link"}, {"target", "../release"}};
  set_runtime_manifest({{"files", files}});
}

void FakeMojang::publish_version_file() {
  using nlohmann::json;
  const std::string body = version_file_.dump();
  const std::string digest = sha1(body);
  const std::string url = add(fmt::format("/v1/packages/{}/{}.json", digest, version_id), body);
  json snapshot_file = {{"id", snapshot_id}};
  const std::string snapshot_body = snapshot_file.dump();
  const std::string snapshot_url =
      add(fmt::format("/v1/packages/{}/{}.json", sha1(snapshot_body), snapshot_id), snapshot_body);
  json list = {{"latest", {{"release", version_id}, {"snapshot", snapshot_id}}},
               {"versions", json::array({{{"id", snapshot_id}, {"type", "snapshot"}, {"url", snapshot_url},
                                          {"sha1", sha1(snapshot_body)}, {"releaseTime", "2025-01-08T12:00:00+00:00"}},
                                         {{"id", version_id}, {"type", "release"}, {"url", url}, {"sha1", digest},
                                          {"releaseTime", "2024-12-03T10:12:57+00:00"}},
                                         {{"id", "pending-1"}, {"type", "pending"}, {"url", url}, {"sha1", digest}}})}};
  add("/mc/game/version_manifest_v2.json", list.dump());
}

void FakeMojang::set_version_file(nlohmann::json file) {
  version_file_ = std::move(file);
  publish_version_file();
}

std::string FakeMojang::version_file_sha1() const { return sha1(version_file_.dump()); }
std::string FakeMojang::client_sha1() const { return client_sha1_; }
std::vector<std::string> FakeMojang::expected_files() const { return expected_; }
std::vector<std::string> FakeMojang::foreign_files() const { return foreign_; }
std::vector<std::string> FakeMojang::asset_hashes() const { return hashes_; }

void FakeMojang::set_runtime_manifest(nlohmann::json manifest) {
  runtime_manifest_ = std::move(manifest);
  auto entry = file_entry("/runtime/manifest.json", runtime_manifest_.dump());
  set_runtime_index({{"linux",
                      {{runtime_component,
                        nlohmann::json::array({{{"manifest", entry}, {"version", {{"name", runtime_version}}}}})}}}});
}

void FakeMojang::set_runtime_index(nlohmann::json index) { add(runtime_index_path, index.dump()); }

std::map<std::string, std::optional<std::string>> FakeMojang::environment() const {
  return {{"CORVANE_MOJANG_META_URL", server_.base_url()},
          {"CORVANE_MOJANG_LAUNCHER_META_URL", server_.url("/launcher")},
          {"CORVANE_MOJANG_RESOURCES_URL", server_.url("/resources")}};
}

void FakeMojang::use() {
  for (const auto& [name, value] : environment()) env_.push_back(std::make_unique<ScopedEnv>(name, value));
}

}  // namespace corvane::test
