#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane/base/clock.hpp"
#include "corvane/base/digest.hpp"
#include "corvane/test/http_server.hpp"
#include "corvane/test/signing.hpp"
#include "corvane/test/temp_home.hpp"
#include "mirror_catalog/mirror_catalog.hpp"
#include "mirror_catalog/state.hpp"

namespace corvane::mirror_catalog::testing {

// GitHub's site and the download mirror on local servers, a test mirror key, a data home
// and a clock that moves only when told.
class MirrorFixture : public ::testing::Test {
 protected:
  test::TempHome home;
  test::TestServer github;
  test::TestServer mirror;
  test::SigningKey key;
  test::ScopedEnv site{"CORVANE_GITHUB_SITE_URL", github.base_url()};
  test::ScopedEnv api{"CORVANE_GITHUB_API_URL", github.base_url() + "/api"};
  test::ScopedEnv mirror_base{"CORVANE_RELEASE_MIRROR", mirror.base_url()};
  std::optional<test::ScopedEnv> key_file;
  ManualClock manual;
  ScopedClock scoped{manual};

  MirrorFixture() {
    test::write_file(home.root() / "mirror-keys.txt", "# test\n" + key.public_base64() + "\n");
    key_file.emplace("CORVANE_TEST_MIRROR_KEY_FILE", (home.root() / "mirror-keys.txt").string());
    reset_process_state();
  }
  ~MirrorFixture() override { reset_process_state(); }

  // GitHub hides the maker: its repository page answers 404.
  void hide() { github.remove("/corvane/corvane"); }
  void show() { github.add_file("/corvane/corvane", "the repository page"); }

  static std::string catalog_bytes(std::uint64_t seq, nlohmann::ordered_json extra = nlohmann::ordered_json::object()) {
    nlohmann::ordered_json json{{"format", 1}, {"seq", seq}, {"issued_at", "2026-12-01T10:00:00Z"}};
    for (auto& [k, v] : extra.items()) json[k] = v;
    return json.dump();
  }
  std::string sign(std::string_view bytes) const {
    return key.sign_base64(std::string(domain_line) + std::string(bytes)) + "\n";
  }
  void publish(const std::string& bytes, std::optional<std::string> signature = std::nullopt) {
    mirror.add_file("/catalog.json", bytes);
    mirror.add_file("/catalog.json.sig", signature ? *signature : sign(bytes));
  }
  std::filesystem::path folder() const { return home.launcher_home() / "mirror-catalog"; }
};

}  // namespace corvane::mirror_catalog::testing
