#include <gtest/gtest.h>

#include <fmt/format.h>

#include "mojang/mojang.hpp"

namespace corvane::mojang {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json link(const char* target) { return {{"type", "link"}, {"target", target}}; }
json file(const char* name) {
  return {{"type", "file"}, {"downloads", {{"raw", {{"url", fmt::format("http://127.0.0.1:9/{}", name)}, {"sha1", std::string(40, 'a')}}}}}};
}

TEST(RuntimeManifest, PlansFilesFoldersExecutablesAndLinks) {
  auto java = file("java");
  java["executable"] = true;
  const json manifest = {{"files",
                          {{"bin", {{"type", "directory"}}},
                           {"bin/java", java},
                           {"release", file("release")},
                           {"legal/java.base/LICENSE", file("license")},
                           {"legal/java.desktop/LICENSE", link("../java.base/LICENSE")},
                           {"lib/release-link", link("../release")},
                           {"lib/up", link("..")},
                           {"other", {{"type", "socket"}}}}}};
  auto plan = runtime_plan(manifest.dump(), "java-runtime-gamma", "/rt/home");
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_EQ(plan->files.size(), 3u);
  EXPECT_EQ(plan->files[0].path, fs::path("/rt/home/bin/java"));
  EXPECT_EQ(plan->executables, std::vector<fs::path>{"/rt/home/bin/java"});
  EXPECT_EQ(plan->folders, std::vector<fs::path>{"/rt/home/bin"});
  ASSERT_EQ(plan->links.size(), 3u);
  EXPECT_EQ(plan->links[0].key, fs::path("legal/java.desktop/LICENSE"));
  EXPECT_EQ(plan->links[0].target, "../java.base/LICENSE");
}

TEST(RuntimeManifest, RefusesWhatWouldLeadOutOfTheFolder) {
  const std::string where = "in Mojang's java-runtime-gamma runtime manifest";
  struct Case {
    json files;
    std::string error;
  };
  const Case cases[] = {
      {{{"../escape", file("e")}}, "Unsafe path ../escape " + where},
      {{{"lib/out", link("../../etc/passwd")}}, "Unsafe link lib/out to ../../etc/passwd " + where},
      {{{"out", link("/etc/passwd")}}, "Unsafe link out to /etc/passwd " + where},
      // ".." after a link climbs from where the link points, so "p/.." leaves the folder.
      {{{"lib/p", link("..")}, {"q", link("lib/p/../outside")}}, "Unsafe link q to lib/p/../outside " + where},
      {{{"p", link(".")}}, "Unsafe link p to . " + where},
      {{{"a/b", link("../c/./d")}}, "Unsafe link a/b to ../c/./d " + where},
      {{{"a/b", link("../c//d")}}, "Unsafe link a/b to ../c//d " + where},
      // Entries below a link would be written through it.
      {{{"lib", link("bin")}, {"lib/x", file("x")}}, "Unsafe path lib/x " + where},
      {{{"lib", link("bin")}, {"lib/a/b", {{"type", "directory"}}}}, "Unsafe path lib/a/b " + where},
      {{{"p", link("a")}, {"p/q", link("b")}}, "Unsafe path p/q " + where},
  };
  for (const auto& c : cases) {
    auto plan = runtime_plan(json{{"files", c.files}}.dump(), "java-runtime-gamma", "/rt/home");
    ASSERT_FALSE(plan) << c.files.dump();
    EXPECT_EQ(plan.error(), c.error);
  }
}

TEST(RuntimeManifest, BrokenManifests) {
  EXPECT_EQ(runtime_plan("{\"files\": []}", "jre-legacy", "/rt").error(), "Mojang's jre-legacy manifest lists no files");
  EXPECT_TRUE(runtime_plan("<html>", "jre-legacy", "/rt").error().starts_with("Mojang's jre-legacy manifest: "));
  EXPECT_EQ(runtime_plan(R"({"files": {"a": {"type": "file"}}})", "jre-legacy", "/rt").error(),
            "Mojang's jre-legacy runtime manifest has no url in null");
  EXPECT_EQ(runtime_plan(R"({"files": {"a": {"type": "link"}}})", "jre-legacy", "/rt").error(),
            R"(Mojang's jre-legacy runtime manifest has no target in {"type":"link"})");
}

TEST(JsonTextField, AMissingKeyShowsTheObjectByItsFirstBytesOnly) {
  EXPECT_EQ(json_text_field(json{{"url", 1}}, "url").error(), R"(The version file has no url in {"url":1})");
  const json huge = {{"padding", std::string(100000, 'x')}};
  auto error = json_text_field(huge, "url").error();
  EXPECT_LT(error.size(), 400u);
  EXPECT_TRUE(error.starts_with(R"(The version file has no url in {"padding":"xxx)")) << error;
  EXPECT_TRUE(error.ends_with("…")) << error;
}

TEST(RuntimeIndex, TheFirstEntryOfThePlatformAndComponent) {
  const std::string sha1(40, 'b');
  const json index = {{"linux",
                       {{"java-runtime-gamma",
                         {{{"manifest", {{"url", "http://127.0.0.1:9/m.json"}, {"sha1", sha1}}}, {"version", {{"name", "17.0.8"}}}},
                          {{"manifest", {{"url", "http://127.0.0.1:9/older.json"}, {"sha1", sha1}}}}}},
                        {"jre-legacy", {{{"manifest", {{"url", "http://127.0.0.1:9/l.json"}, {"sha1", sha1}}}}}},
                        {"empty", json::array()},
                        {"nulls", {nullptr}}}}};
  auto gamma = runtime_manifest_ref(index.dump(), "java-runtime-gamma", "linux");
  ASSERT_TRUE(gamma) << gamma.error();
  EXPECT_EQ(gamma->url, "http://127.0.0.1:9/m.json");
  EXPECT_EQ(gamma->sha1, sha1);
  EXPECT_EQ(gamma->name, "17.0.8");
  EXPECT_EQ(runtime_manifest_ref(index.dump(), "jre-legacy", "linux")->name, "jre-legacy");
  for (const auto& [component, platform] : {std::pair{"java-runtime-gamma", "linux-i386"}, {"empty", "linux"}, {"nulls", "linux"}})
    EXPECT_EQ(runtime_manifest_ref(index.dump(), component, platform).error(),
              fmt::format("Mojang has no {} for {}", component, platform));
  EXPECT_TRUE(runtime_manifest_ref("not json", "jre-legacy", "linux").error().starts_with("Mojang's Java index: "));
}

}  // namespace
}  // namespace corvane::mojang
