#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "corvane/base/digest.hpp"
#include "corvane/test/signing.hpp"
#include "corvane/test/temp_home.hpp"
#include "mirror_catalog/mirror_catalog.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::mirror_catalog {
namespace {

using Json = nlohmann::ordered_json;

const std::string commit = "abcdef1" + std::string(33, '0');
const std::string tag = "nightly-2026-11-23-abcdef1-mirror.1";
const std::string hash_a(64, 'a');
const std::string hash_b(64, 'b');

Json file(std::string name, std::string path, std::string sha = hash_a) {
  return {{"name", name}, {"path", path}, {"size", 10}, {"sha256", sha}};
}

Json build(std::string title = "Nightly 2026-11-23") {
  return {{"title", title}, {"published_at", "2026-11-23T10:00:00Z"}, {"commit", commit}};
}

Json nightly(std::string t = tag, Json b = build()) {
  return {{"tag", t}, {"build", b}, {"files", Json::array({file("corvane-linux.tar.gz", t + "/corvane-linux.tar.gz")})}};
}

Json minimal() { return {{"format", 1}, {"seq", 5}, {"issued_at", "2026-12-01T10:00:00Z"}}; }

// What the parser is given besides the bytes: one built-in release and one pinned file.
struct BuiltIns {
  std::vector<release_mirror::BuiltInRelease> releases{
      {"nightly", "nightly-2026-11-22-f1bb66f", std::string(64, 'c') + "  corvane-linux.tar.gz\n", "SHA256SUMS.v2.sig",
       "c2ln\n", "2026-11-22T21:01:10Z"}};
  std::string pinned_url = maker::mods_pages_prefix() + "mod.jar";
  std::string index_url = maker::mods_pages_prefix() + "index.json";
  std::string list = std::string(64, 'd') + " 5 mods/pages/mod.jar\n" + std::string(64, 'e') + " 7 mods/pages/index.json";
};

std::expected<MirrorCatalog, std::string> parse(const Json& json) {
  BuiltIns b;
  return parse_catalog(json.dump(), b.releases, b.list, b.index_url);
}

struct Case {
  std::string name;
  std::function<void(Json&)> change;
  std::string reason;  // empty: accepted
};

TEST(CatalogFormat, EveryRuleWithItsRefusal) {
  BuiltIns b;
  const std::string sdk = "sdk-" + commit;
  const std::string mixins = "mixins-tool-" + std::string(12, '1') + "-" + std::string(12, '2');
  auto with_release = [](Json r) { return [r](Json& j) { j["releases"] = Json::array({r}); }; };
  auto with_bases = [](Json bases) { return [bases](Json& j) { j["bases"] = bases; }; };
  auto with_object = [](Json o) { return [o](Json& j) { j["objects"] = Json::array({o}); }; };
  auto object = [](std::string url, std::string sha = hash_a, std::string path = "objects/x") {
    return Json{{"url", url}, {"path", path}, {"size", 3}, {"sha256", sha}};
  };
  Json nine = Json::array();
  for (int i = 0; i < 9; ++i) nine.push_back("https://m" + std::to_string(i) + ".example");
  Json nine_with_repeat = Json::array();
  for (int i = 0; i < 8; ++i) nine_with_repeat.push_back("https://m" + std::to_string(i) + ".example");
  nine_with_repeat.push_back("https://m0.example");

  const std::vector<Case> cases = {
      {"minimal", [](Json&) {}, ""},
      {"format as text", [](Json& j) { j["format"] = "1"; }, "it is format None; this launcher reads 1"},
      {"format missing", [](Json& j) { j.erase("format"); }, "it is format None; this launcher reads 1"},
      {"format 2", [](Json& j) { j["format"] = 2; }, "it is format Some(2); this launcher reads 1"},
      {"seq 0", [](Json& j) { j["seq"] = 0; }, "its seq is missing"},
      {"seq negative", [](Json& j) { j["seq"] = -3; }, "its seq is missing"},
      {"seq fraction", [](Json& j) { j["seq"] = 1.5; }, "its seq is missing"},
      {"issued_at missing", [](Json& j) { j.erase("issued_at"); }, "issued_at is missing"},
      {"issued_at offset", [](Json& j) { j["issued_at"] = "2026-12-01T10:00:00+00"; },
       "issued_at \"2026-12-01T10:00:00+00\" is not a UTC time"},
      {"issued_at 19", [](Json& j) { j["issued_at"] = "2026-12-01T10:00:00"; },
       "issued_at \"2026-12-01T10:00:00\" is not a UTC time"},
      {"issued_at 21", [](Json& j) { j["issued_at"] = "2026-12-01T10:00:00ZZ"; },
       "issued_at \"2026-12-01T10:00:00ZZ\" is not a UTC time"},
      {"issued_at with a quote", [](Json& j) { j["issued_at"] = "a\"b\n"; }, "issued_at \"a\\\"b\\n\" is not a UTC time"},
      {"issued_at shape only", [](Json& j) { j["issued_at"] = "2026-13-01T99:00:00Z"; }, ""},
      {"base not text", with_bases({1}), "a base is missing"},
      {"base trailing slash", with_bases({"https://m.example/"}), "\"https://m.example/\" is not a base address"},
      {"base with space", with_bases({"https://m.example/a b"}), "\"https://m.example/a b\" is not a base address"},
      {"base with query", with_bases({"https://m.example/?a"}), "\"https://m.example/?a\" is not a base address"},
      {"base plain http elsewhere", with_bases({"http://m.example:80"}), "\"http://m.example:80\" is not a base address"},
      {"base local without port", with_bases({"http://127.0.0.1:"}), "\"http://127.0.0.1:\" is not a base address"},
      {"base https alone", with_bases({"https://"}), "\"https://\" is not a base address"},
      {"base local by name", with_bases({"http://localhost:8080"}), ""},
      {"base local with a path", with_bases({"http://127.0.0.1:8080/mirror"}), ""},
      {"base local port then another host", with_bases({"http://127.0.0.1:@mirror.example"}),
       "\"http://127.0.0.1:@mirror.example\" is not a base address"},
      {"base local port with user part", with_bases({"http://127.0.0.1:80@mirror.example/x"}),
       "\"http://127.0.0.1:80@mirror.example/x\" is not a base address"},
      {"base local name as a prefix", with_bases({"http://localhost:8080.mirror.example"}),
       "\"http://localhost:8080.mirror.example\" is not a base address"},
      {"base too long", with_bases({"https://" + std::string(249, 'a')}),
       "\"https://" + std::string(249, 'a') + "\" is not a base address"},
      {"nine bases", with_bases(nine), "it names more than 8 bases"},
      {"nine with a repeat", with_bases(nine_with_repeat), ""},
      {"tag missing", with_release({{"files", Json::array()}}), "a release's tag is missing"},
      {"tag built in", with_release(nightly("nightly")), "nightly is listed twice or is built in"},
      {"tag twice", [](Json& j) { j["releases"] = Json::array({nightly(), nightly()}); },
       tag + " is listed twice or is built in"},
      {"title missing", with_release(nightly(tag, Json{{"published_at", "x"}, {"commit", "y"}})),
       "a build's title is missing"},
      {"build missing", with_release(Json{{"tag", tag}, {"files", Json::array({file("a", "b")})}}),
       "a build's title is missing"},
      {"published_at missing", with_release(nightly(tag, Json{{"title", "x"}, {"commit", "y"}})),
       "a build's published_at is missing"},
      {"commit missing", with_release(nightly(tag, Json{{"title", "x"}, {"published_at", "y"}})),
       "a build's commit is missing"},
      {"dated on the built-in day", with_release(nightly("nightly-2026-11-22-abcdef1-mirror.1")),
       "nightly-2026-11-22-abcdef1-mirror.1 is not a build it may list (after 2026-11-22, its full commit, a title and "
       "a time)"},
      {"commit not of the tag", with_release(nightly("nightly-2026-11-23-bbcdef1-mirror.1")),
       "nightly-2026-11-23-bbcdef1-mirror.1 is not a build it may list (after 2026-11-22, its full commit, a title and "
       "a time)"},
      {"mirror number 0", with_release(nightly("nightly-2026-11-23-abcdef1-mirror.0")), ""},
      {"mirror number 01", with_release(nightly("nightly-2026-11-23-abcdef1-mirror.01")),
       "nightly-2026-11-23-abcdef1-mirror.01 is not a tag it may list"},
      {"short commit of 6", with_release(nightly("nightly-2026-11-23-abcdef-mirror.1")),
       "nightly-2026-11-23-abcdef-mirror.1 is not a tag it may list"},
      {"short commit of 41", with_release(nightly("nightly-2026-11-23-" + std::string(41, 'a') + "-mirror.1")),
       "nightly-2026-11-23-" + std::string(41, 'a') + "-mirror.1 is not a tag it may list"},
      {"title of 200 bytes", with_release(nightly(tag, build(std::string(200, 't')))), ""},
      {"title of 201 bytes", with_release(nightly(tag, build(std::string(201, 't')))),
       tag + " is not a build it may list (after 2026-11-22, its full commit, a title and a time)"},
      {"title with a tab", with_release(nightly(tag, build("a\tb"))),
       tag + " is not a build it may list (after 2026-11-22, its full commit, a title and a time)"},
      {"title with a C1 control", with_release(nightly(tag, build("a\xC2\x85" "b"))),
       tag + " is not a build it may list (after 2026-11-22, its full commit, a title and a time)"},
      {"title blank", with_release(nightly(tag, build(" \n "))),
       tag + " is not a build it may list (after 2026-11-22, its full commit, a title and a time)"},
      {"title with a line feed", with_release(nightly(tag, build("a\nb"))), ""},
      {"notes too long",
       with_release(nightly(tag, [] { auto b = build(); b["notes"] = std::string(65537, 'n'); return b; }())),
       tag + " is not a build it may list (after 2026-11-22, its full commit, a title and a time)"},
      {"two builds of a date",
       [](Json& j) {
         auto second = nightly("nightly-2026-11-23-abcdef1-mirror.2");
         j["releases"] = Json::array({nightly(), second});
       },
       "it lists two builds of 2026-11-23, which can't be told apart"},
      {"other tag", with_release(nightly("v0.3.0")), "v0.3.0 is not a tag it may list"},
      {"sdk with a build", with_release(nightly(sdk)), sdk + " is not a game build"},
      {"sdk of a listed build",
       [&](Json& j) {
         j["releases"] = Json::array({nightly(), Json{{"tag", sdk}, {"build", nullptr}, {"files", Json::array({file("sdk.json", "s/sdk.json")})}}});
       },
       ""},
      {"sdk without its build",
       with_release(Json{{"tag", sdk}, {"files", Json::array({file("sdk.json", "s/sdk.json")})}}),
       sdk + " is not the SDK of a build it lists"},
      {"mixins tool", with_release(Json{{"tag", mixins}, {"files", Json::array({file("m.jar", "m/m.jar")})}}), ""},
      {"file name missing", with_release(Json{{"tag", mixins}, {"files", Json::array({Json{{"path", "a"}}})}}),
       "a file's name is missing"},
      {"path missing", with_release(Json{{"tag", mixins}, {"files", Json::array({Json{{"name", "a"}}})}}),
       "a path is missing"},
      {"size 0",
       with_release(Json{{"tag", mixins}, {"files", Json::array({Json{{"name", "a"}, {"path", "p/a"}, {"size", 0}}})}}),
       "p/a has no size up to the cap"},
      {"size at the cap",
       with_release(Json{{"tag", mixins},
                         {"files", Json::array({Json{{"name", "a"}, {"path", "p/a"}, {"size", 536870912}, {"sha256", hash_a}}})}}),
       ""},
      {"size over the cap",
       with_release(Json{{"tag", mixins},
                         {"files", Json::array({Json{{"name", "a"}, {"path", "p/a"}, {"size", 536870913}, {"sha256", hash_a}}})}}),
       "p/a has no size up to the cap"},
      {"sha256 missing",
       with_release(Json{{"tag", mixins}, {"files", Json::array({Json{{"name", "a"}, {"path", "p/a"}, {"size", 1}}})}}),
       "a sha256 is missing"},
      {"sha256 upper case",
       with_release(Json{{"tag", mixins}, {"files", Json::array({file("a", "p/a", std::string(64, 'A'))})}}),
       "p/a's sha256 is not 64 lowercase hex digits"},
      {"name twice", with_release(Json{{"tag", mixins}, {"files", Json::array({file("a", "p/a"), file("a", "p/b")})}}),
       mixins + " lists \"a\" twice or by a bad name"},
      {"name with a slash", with_release(Json{{"tag", mixins}, {"files", Json::array({file("x/a", "p/a")})}}),
       mixins + " lists \"x/a\" twice or by a bad name"},
      {"reserved path", with_release(Json{{"tag", mixins}, {"files", Json::array({file("a", "catalog.json")})}}),
       "\"catalog.json\" is not a path it may list"},
      {"launcher path", with_release(Json{{"tag", mixins}, {"files", Json::array({file("a", "launcher@1/a.exe")})}}),
       "\"launcher@1/a.exe\" is not a path it may list"},
      {"doubled slash", with_release(Json{{"tag", mixins}, {"files", Json::array({file("a", "p//a")})}}),
       "\"p//a\" is not a path it may list"},
      {"dot dot", with_release(Json{{"tag", mixins}, {"files", Json::array({file("a", "p/../a")})}}),
       "\"p/../a\" is not a path it may list"},
      {"same path and digest twice",
       [&](Json& j) {
         j["releases"] = Json::array({Json{{"tag", mixins}, {"files", Json::array({file("a", "shared/a")})}}, nightly()});
         j["releases"][1]["files"].push_back(file("b", "shared/a"));
       },
       ""},
      {"same path other digest",
       [&](Json& j) {
         j["releases"] = Json::array({Json{{"tag", mixins}, {"files", Json::array({file("a", "shared/a")})}}, nightly()});
         j["releases"][1]["files"].push_back(file("b", "shared/a", hash_b));
       },
       "shared/a is listed with other bytes than the file already there"},
      {"built-in path other digest",
       with_release(Json{{"tag", mixins}, {"files", Json::array({file("a", "nightly/corvane-linux.tar.gz")})}}),
       "nightly/corvane-linux.tar.gz is listed with other bytes than the file already there"},
      {"built-in path same digest",
       with_release(Json{{"tag", mixins}, {"files", Json::array({file("a", "nightly/corvane-linux.tar.gz", std::string(64, 'c'))})}}),
       ""},
      {"release without files", with_release(Json{{"tag", mixins}, {"files", Json::array()}}),
       mixins + " lists no file"},
      {"object url missing", with_object(Json{{"path", "a"}}), "an object's url is missing"},
      {"object", with_object(object(maker::mods_pages_prefix() + "other.jar")), ""},
      {"object elsewhere", with_object(object("https://elsewhere.example/a.jar")),
       "https://elsewhere.example/a.jar is not an address it may list"},
      {"object prefix alone", with_object(object(maker::mods_pages_prefix())),
       maker::mods_pages_prefix() + " is not an address it may list"},
      {"object with a query", with_object(object(maker::mods_pages_prefix() + "a?b")),
       maker::mods_pages_prefix() + "a?b is not an address it may list"},
      {"object twice",
       [&](Json& j) {
         j["objects"] = Json::array({object(b.pinned_url, std::string(64, 'd'), "o/1"), object(b.pinned_url, std::string(64, 'd'), "o/2")});
       },
       b.pinned_url + " is not an address it may list"},
      {"pinned with other bytes", with_object(object(b.pinned_url)),
       b.pinned_url + " is built in with other bytes, and only the registry's index may change"},
      {"pinned with its bytes", with_object(object(b.pinned_url, std::string(64, 'd'))), ""},
      {"index may change", with_object(object(b.index_url)), ""},
      {"object reserved path", with_object(object(maker::mods_pages_prefix() + "x", hash_a, "launcher%40x")),
       "\"launcher%40x\" is not a path it may list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json json = minimal();
    c.change(json);
    auto result = parse(json);
    if (c.reason.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "Corvane's mirror catalog was refused: " + c.reason + ".");
    }
  }
}

TEST(CatalogFormat, NotJson) {
  BuiltIns b;
  auto result = parse_catalog("{", b.releases, b.list, b.index_url);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Corvane's mirror catalog was refused: it is not JSON (")) << result.error();
}

TEST(CatalogFormat, AcceptedCatalogueKeepsItsOrder) {
  Json json = minimal();
  json["bases"] = {"https://b.example", "http://127.0.0.1:9", "https://b.example"};
  auto notes_build = build();
  notes_build["notes"] = 5;
  json["releases"] = Json::array({nightly(tag, notes_build)});
  auto parsed = parse(json);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->seq, 5u);
  EXPECT_EQ(parsed->bases, (std::vector<std::string>{"https://b.example", "http://127.0.0.1:9"}));
  ASSERT_EQ(parsed->releases.size(), 1u);
  ASSERT_TRUE(parsed->releases[0].build);
  EXPECT_EQ(parsed->releases[0].build->date, "2026-11-23");
  EXPECT_EQ(parsed->releases[0].build->short_commit, "abcdef1");
  EXPECT_EQ(parsed->releases[0].build->notes, "");
}

TEST(CatalogTags, Forms) {
  EXPECT_EQ(parse_mirror_tag(tag), (std::pair<std::string, std::string>{"2026-11-23", "abcdef1"}));
  EXPECT_FALSE(is_mirror_tag("nightly-2026-11-23-abcdef1-mirror.1234567890"));
  EXPECT_TRUE(is_mirror_tag("nightly-2026-11-23-abcdef1-mirror.123456789"));
  EXPECT_FALSE(is_mirror_tag("nightly-2026-11-23-ABCDEF1-mirror.1"));
  EXPECT_FALSE(is_mirror_tag("nightly-2026-11-23-abcdef1-mirror."));
  EXPECT_TRUE(is_sdk_tag("sdk-" + commit));
  EXPECT_FALSE(is_sdk_tag("sdk-" + commit.substr(1)));
  EXPECT_TRUE(is_mixins_tool_tag("mixins-tool-0123456789ab-0123456789ab"));
  EXPECT_FALSE(is_mixins_tool_tag("mixins-tool-0123456789ab_0123456789ab"));
}

class CatalogSignature : public ::testing::Test {
 protected:
  test::SigningKey key;
  std::string bytes = minimal().dump();
  std::string keys() const { return "# test key\n\n" + key.public_base64() + "\n"; }
  std::string sign(std::string_view what) const { return key.sign_base64(std::string(domain_line) + std::string(what)) + "\n"; }
};

TEST_F(CatalogSignature, ValidWrongKeyAndChangedBytes) {
  EXPECT_EQ(domain_line.size(), 26u);
  EXPECT_TRUE(verify_signature(bytes, sign(bytes), keys()));
  EXPECT_TRUE(verify_signature(bytes, "garbage line\n" + sign(bytes), keys()));
  test::SigningKey other;
  EXPECT_FALSE(verify_signature(bytes, other.sign_base64(std::string(domain_line) + bytes), keys()));
  EXPECT_TRUE(verify_signature(bytes, other.sign_base64(std::string(domain_line) + bytes),
                               keys() + other.public_base64() + "\n"));
  std::string changed = bytes;
  changed[3] ^= 1;
  EXPECT_FALSE(verify_signature(changed, sign(bytes), keys()));
  EXPECT_FALSE(verify_signature(bytes + "\n", sign(bytes), keys()));
  // Signed without the domain line: not a catalogue signature.
  EXPECT_FALSE(verify_signature(bytes, key.sign_base64(bytes), keys()));
}

TEST_F(CatalogSignature, KeyListFailsClosed) {
  EXPECT_FALSE(verify_signature(bytes, sign(bytes), std::nullopt));
  EXPECT_FALSE(verify_signature(bytes, sign(bytes), keys() + "AAAA\n"));
  EXPECT_FALSE(verify_signature(bytes, sign(bytes), keys() + "not base64!\n"));
  EXPECT_FALSE(verify_signature(bytes, sign(bytes), std::string("# comments only\n")));
}

TEST_F(CatalogSignature, BuiltInListTrustsNoKey) {
  test::ScopedEnv none("CORVANE_TEST_MIRROR_KEY_FILE", std::nullopt);
  auto built_in = mirror_key_list();
  ASSERT_TRUE(built_in);
  EXPECT_FALSE(verify_signature(bytes, sign(bytes), built_in));
}

}  // namespace
}  // namespace corvane::mirror_catalog
