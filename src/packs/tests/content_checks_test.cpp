// The digest a content download is checked with, and the optional Java mod dependency check.

#include <gtest/gtest.h>

#include "packs/download.hpp"
#include "packs/installed.hpp"

namespace corvane {
namespace {

TEST(PickDigest, StrongestCarriedAndNoneIsUnverified) {
  using download::DigestCheck;
  const std::string data = "content";
  struct Case {
    download::FileRecord record;
    digest::Algorithm algorithm;
  };
  const std::string sha512 = digest::sha512_hex(data), sha256 = digest::sha256_hex(data), sha1 = digest::sha1_hex(data);
  const std::vector<Case> cases{
      {{.sha512 = sha512, .sha1 = "00"}, digest::Algorithm::sha512},
      {{.sha256 = sha256}, digest::Algorithm::sha256},
      {{.sha1 = sha1}, digest::Algorithm::sha1},
  };
  for (const auto& c : cases) {
    auto picked = download::pick_digest(c.record);
    EXPECT_EQ(picked.algorithm, c.algorithm);
    picked.state.update(data);
    const std::string upper = [&] {
      std::string s = *picked.expected;
      for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return s;
    }();
    auto hex = picked.state.finish_hex();
    EXPECT_EQ(download::check_digest(picked, hex), DigestCheck::verified);
    picked.expected = upper;
    EXPECT_EQ(download::check_digest(picked, hex), DigestCheck::verified);
    EXPECT_EQ(download::check_digest(picked, digest::sha1_hex("other")), DigestCheck::mismatch);
  }
  auto none = download::pick_digest({});
  EXPECT_EQ(none.algorithm, digest::Algorithm::sha1);
  EXPECT_EQ(download::check_digest(none, digest::sha1_hex(data)), DigestCheck::unverified);
}

TEST(OptionalDependency, JavaModsByKindAndLoader) {
  using installed::ProjectDetails;
  std::map<std::string, ProjectDetails> projects{{"fab", {"mod", {"fabric", "corvane"}}},
                                                 {"native", {"mod", {"corvane", "Fabric"}}},
                                                 {"pack", {"modpack", {"fabric"}}}};
  installed::DependencyLookups lookups{[](const std::string& version) -> std::expected<nlohmann::json, std::string> {
                                         if (version == "down")
                                           return std::unexpected(std::string("No connection to Modrinth: refused"));
                                         if (version == "numbered") return nlohmann::json{{"project_id", 7}};
                                         return nlohmann::json{{"project_id", "fab"}};
                                       },
                                       [&](const std::string& id) -> std::expected<ProjectDetails, std::string> {
                                         if (!projects.contains(id)) return std::unexpected("no project " + id);
                                         return projects.at(id);
                                       }};
  auto check = [&](std::optional<std::string> project, std::optional<std::string> version) {
    return installed::optional_dependency_is_java_mod({project, version}, lookups);
  };
  EXPECT_EQ(check(std::nullopt, std::nullopt), true);
  EXPECT_EQ(check("fab", std::nullopt), true);
  EXPECT_EQ(check("native", std::nullopt), false);
  EXPECT_EQ(check("pack", std::nullopt), false);
  EXPECT_EQ(check(std::nullopt, "v1"), true);
  EXPECT_EQ(check(std::nullopt, "numbered").error(),
            "Modrinth did not identify the project for an optional dependency.");
  EXPECT_EQ(check(std::nullopt, "down").error(), "No connection to Modrinth: refused");
  EXPECT_EQ(check("gone", std::nullopt).error(), "no project gone");
}

}  // namespace
}  // namespace corvane
