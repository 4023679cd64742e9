#pragma once

// Stand-ins for the mod loaders' services on 127.0.0.1: a Fabric or Quilt metadata service and
// a Maven repository (Forge's, NeoForge's, Maven Central or one a profile names). One fake per
// service, each on its own server.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/test/http_server.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::test {

// The Fabric (API path /v2) or Quilt (/v3) metadata service.
class FakeLoaderMeta {
 public:
  enum class Flavour { fabric, quilt };
  explicit FakeLoaderMeta(Flavour flavour);

  TestServer& server() { return server_; }
  // "/v2" or "/v3".
  std::string api() const;
  // Points CORVANE_FABRIC_META_URL or CORVANE_QUILT_META_URL here for the life of the fake.
  void use();

  // /versions/loader/{mc}: the body as given (a JSON text, or anything else).
  void set_loader_list(const std::string& minecraft, std::string body);
  // /versions/game: entries {"version": v, "stable": true} for the given versions.
  void set_game_list(const std::vector<std::string>& versions);
  // /versions/loader/{mc}/{loader}/profile/json.
  void set_profile(const std::string& minecraft, const std::string& loader, std::string body);
  // A loader profile as the services write it: id "{fabric|quilt}-loader-{l}-{mc}", with its
  // keys in the services' order and the given libraries.
  nlohmann::ordered_json profile(const std::string& minecraft, const std::string& loader,
                                 nlohmann::ordered_json libraries) const;

 private:
  Flavour flavour_;
  TestServer server_;
  std::unique_ptr<ScopedEnv> env_;
};

// A Maven repository under `root` on its server ("" for Forge's, "/releases" for NeoForge's,
// "/maven2" for Maven Central).
class FakeMaven {
 public:
  explicit FakeMaven(std::string root = "");

  TestServer& server() { return server_; }
  // The repository's address: the server's origin and the root.
  std::string base() const;
  // The server's origin, which the variables take.
  std::string origin() const { return server_.base_url(); }
  // Points `variable` at this server's origin for the life of the fake.
  void use(const std::string& variable);

  // Serves a file at {root}/{relative path}, with its ".sha1" companion unless told not to;
  // gives the file's address.
  std::string add(const std::string& relative_path, std::string bytes, bool with_sha1 = true);
  // The path on the server of a relative path (for the request counters).
  std::string path(const std::string& relative_path) const;
  // {root}/{group path}/{artifact}/maven-metadata.xml listing the versions in order.
  void set_metadata(const std::string& group_artifact_path, const std::vector<std::string>& versions);

 private:
  std::string root_;
  TestServer server_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Compiles Java sources (class name → source text) with the machine's javac into a jar whose
// manifest names `main_class`; gives the jar's bytes. Throws when javac fails.
std::string compile_java_jar(const std::map<std::string, std::string>& sources, const std::string& main_class);

}  // namespace corvane::test
