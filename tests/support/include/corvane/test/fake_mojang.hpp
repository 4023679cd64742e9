#pragma once

// A stand-in for Mojang's services on 127.0.0.1: the version list, one version file with its
// client jar, libraries (some only for other systems), a natives jar, a logging file, an
// asset index with objects, and a Java runtime index whose runtime runs the machine's Java.
// Every file is made at start-up, so digests and sizes always agree with the bytes served.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::test {

// A zip archive with these entries (name, bytes), in order.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

// The machine's real java program (PATH, links followed); empty when there is none.
std::filesystem::path real_java();

class FakeMojang {
 public:
  static constexpr const char* version_id = "1.21.4";
  static constexpr const char* snapshot_id = "25w01a";
  static constexpr const char* runtime_component = "java-runtime-gamma";
  static constexpr const char* runtime_version = "17.0.8";

  explicit FakeMojang(std::size_t asset_objects = 3);

  TestServer& server() { return server_; }
  // The three service origins (CORVANE_MOJANG_*_URL) pointed at this server.
  std::map<std::string, std::optional<std::string>> environment() const;
  // Sets those variables for the life of the fake.
  void use();

  // The version file as served; replace it with `set_version_file` to serve another one.
  const nlohmann::json& version_file() const { return version_file_; }
  void set_version_file(nlohmann::json file);
  std::string version_file_sha1() const;
  std::string client_sha1() const;

  // Destinations relative to a game root that a download of the version must fill, and
  // those it must leave alone (libraries for other systems).
  std::vector<std::string> expected_files() const;
  std::vector<std::string> foreign_files() const;
  // Distinct asset hashes of the index (one name shares another's hash).
  std::vector<std::string> asset_hashes() const;
  std::string asset_index_path() const { return "/files/indexes/17.json"; }

  // The runtime manifest as served; replace it to serve another one (the index follows).
  const nlohmann::json& runtime_manifest() const { return runtime_manifest_; }
  void set_runtime_manifest(nlohmann::json manifest);
  void set_runtime_index(nlohmann::json index);

  // Serves `body` at `path` and gives its address.
  std::string add(const std::string& path, std::string body);

 private:
  void publish_version_file();
  nlohmann::json file_entry(const std::string& path, std::string body);

  TestServer server_;
  nlohmann::json version_file_;
  nlohmann::json runtime_manifest_;
  std::string client_sha1_;
  std::vector<std::string> expected_;
  std::vector<std::string> foreign_;
  std::vector<std::string> hashes_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace corvane::test
