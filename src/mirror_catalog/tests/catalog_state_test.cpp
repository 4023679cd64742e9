#include <gtest/gtest.h>

#include "mirror_fixture.hpp"
#include "mirror_catalog/catalog_answers.hpp"

namespace corvane::mirror_catalog {
namespace {

using namespace std::chrono_literals;
using testing::MirrorFixture;

TEST(TakenRecord, Form) {
  const std::string h(64, 'a');
  struct Case {
    std::string text;
    std::optional<std::uint64_t> seq;
  } cases[] = {
      {"7 " + h + "\n", 7},
      {"+7 " + h, 7},
      {"\n\n  7 " + h + "\n\n", 7},
      {"7 " + std::string(64, 'A'), std::nullopt},
      {"7  " + h, std::nullopt},
      {"7 " + h + " extra", std::nullopt},
      {"0 " + h, std::nullopt},
      {"-7 " + h, std::nullopt},
      {"18446744073709551616 " + h, std::nullopt},
      {"18446744073709551615 " + h, 18446744073709551615ull},
      {"7 " + h.substr(1), std::nullopt},
      {"7", std::nullopt},
  };
  for (const auto& c : cases) {
    auto record = parse_taken_record(c.text);
    EXPECT_EQ(record ? std::optional(record->seq) : std::nullopt, c.seq) << c.text;
  }
}

TEST(TakenRecord, SequenceRule) {
  const TakenRecord taken{5, std::string(64, 'a')};
  struct Case {
    std::optional<TakenRecord> taken;
    std::uint64_t seq;
    std::string digest;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {std::nullopt, 1, std::string(64, 'b'), ""},
      {taken, 6, std::string(64, 'b'), ""},
      {taken, 5, std::string(64, 'a'), ""},
      {taken, 4, std::string(64, 'a'),
       "Corvane's mirror catalog was refused: its seq 4 is older than 5, which this launcher already took."},
      {taken, 5, std::string(64, 'b'), "Corvane's mirror catalog was refused: seq 5 was taken with other bytes."},
  };
  for (const auto& c : cases) {
    auto result = check_sequence(c.taken, c.seq, c.digest);
    EXPECT_EQ(result ? std::string() : result.error(), c.refusal) << c.seq;
  }
}

class Gate : public MirrorFixture {};

TEST_F(Gate, OpenClosedAndUnknownWithTheirCacheTimes) {
  const std::string page = "/corvane/corvane";
  hide();
  EXPECT_EQ(probe_gate(clock().now(), false), GateAnswer::open);
  EXPECT_EQ(github.requests(page), 1u);
  EXPECT_EQ(github.recorded(page)[0].method, "HEAD");
  manual.advance(29s);
  EXPECT_EQ(probe_gate(clock().now(), false), GateAnswer::open);
  EXPECT_EQ(github.requests(page), 1u);
  manual.advance(2s);
  EXPECT_FALSE(cached_gate(clock().now()));
  show();
  EXPECT_EQ(probe_gate(clock().now(), false), GateAnswer::closed);
  EXPECT_EQ(github.requests(page), 2u);
  manual.advance(299s);
  EXPECT_EQ(probe_gate(clock().now(), false), GateAnswer::closed);
  EXPECT_EQ(github.requests(page), 2u);
  // Forced, it asks at once; an error status is Unknown and leaves nothing cached.
  github.push_fault(page, test::Fault{.status = 500});
  EXPECT_EQ(probe_gate(clock().now(), true), GateAnswer::unknown);
  EXPECT_FALSE(cached_gate(clock().now()));
  EXPECT_EQ(probe_gate(clock().now(), false), GateAnswer::closed);
  EXPECT_EQ(github.requests(page), 4u);
  EXPECT_EQ(mirror_catalog::gate_code(), 2);
}

TEST_F(Gate, NoAnswerIsUnknown) {
  test::ScopedEnv nowhere("CORVANE_GITHUB_SITE_URL", "http://127.0.0.1:1");
  EXPECT_EQ(probe_gate(clock().now(), false), GateAnswer::unknown);
  EXPECT_FALSE(cached_gate(clock().now()));
}

class CatalogLoading : public MirrorFixture {};

TEST_F(CatalogLoading, TakesASignedCatalogueAndKeepsIt) {
  hide();
  const auto bytes = catalog_bytes(3, {{"bases", {mirror.base_url(), "https://other.example"}}});
  publish(bytes);
  auto loaded = load_catalog();
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_TRUE(*loaded);
  EXPECT_EQ((*loaded)->catalog.seq, 3u);
  EXPECT_EQ((*loaded)->bases, (std::vector<std::string>{mirror.base_url(), "https://other.example"}));
  const auto digest = digest::sha256_hex(bytes);
  EXPECT_EQ(test::read_file(folder() / "committed"), "3 " + digest + "\n");
  EXPECT_EQ(test::read_file(folder() / ("catalog-" + digest + ".json")), bytes);
  EXPECT_EQ(last_taken(), digest.substr(0, 12));
  EXPECT_TRUE(unchanged_since(*loaded));

  // Within ten minutes the process cache answers; the mirror is not asked again.
  manual.advance(20s);
  ASSERT_TRUE(load_catalog());
  EXPECT_EQ(mirror.requests("/catalog.json"), 1u);

  // A newer catalogue replaces it and removes the old copies.
  const auto newer = catalog_bytes(4);
  publish(newer);
  manual.advance(600s);
  loaded = load_catalog();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->catalog.seq, 4u);
  EXPECT_FALSE(std::filesystem::exists(folder() / ("catalog-" + digest + ".json")));
  EXPECT_NE(status_text().find("catalog seq 4 issued 2026-12-01T10:00:00Z\n"), std::string::npos);
}

TEST_F(CatalogLoading, RollbackAndForgeriesAreRefusedAndTheOldOneStays) {
  hide();
  publish(catalog_bytes(5));
  ASSERT_TRUE(load_catalog());
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> signature;
    std::string refusal;
  } cases[] = {
      {"older seq", catalog_bytes(4), std::nullopt,
       "Corvane's mirror catalog was refused: its seq 4 is older than 5, which this launcher already took."},
      {"same seq, other bytes", catalog_bytes(5, {{"objects", nlohmann::json::array()}}), std::nullopt,
       "Corvane's mirror catalog was refused: seq 5 was taken with other bytes."},
      {"wrong key", catalog_bytes(6), test::SigningKey().sign_base64(std::string(domain_line) + catalog_bytes(6)),
       "Corvane's mirror catalog was refused: it isn't signed by a mirror key this launcher knows."},
      {"changed byte", catalog_bytes(7), sign(catalog_bytes(7, {{"issued_at", "2026-12-01T10:00:01Z"}})), "Corvane's mirror catalog was refused: it isn't signed by a mirror key this launcher knows."},
      {"rule broken", catalog_bytes(8, {{"bases", {"http://elsewhere:1"}}}), std::nullopt,
       "Corvane's mirror catalog was refused: \"http://elsewhere:1\" is not a base address."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.bytes, c.signature);
    manual.advance(600s);
    auto loaded = load_catalog();
    ASSERT_TRUE(loaded && *loaded) << (loaded ? "none" : loaded.error());
    EXPECT_EQ((*loaded)->catalog.seq, 5u);
    auto status = status_text();
    EXPECT_NE(status.find("refused: " + c.refusal + "\n"), std::string::npos) << status;
    EXPECT_NE(status.find("kept seq: 5\n"), std::string::npos) << status;
  }
}

TEST_F(CatalogLoading, MissingCatalogueSignatureAndMirror) {
  hide();
  auto loaded = load_catalog();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(*loaded);
  EXPECT_EQ(status_text(),
            "gate: open (GitHub hides Corvane)\nmirror: " + mirror.base_url() +
                "\nkept seq: 0\nno catalog: the built-in table alone\n");
  mirror.add_file("/catalog.json", catalog_bytes(1));
  manual.advance(600s);
  EXPECT_NE(status_text().find("refused: " + mirror.base_url() + "/catalog.json.sig answered 404\n"), std::string::npos);
  {
    test::ScopedEnv off("CORVANE_RELEASE_MIRROR", "  ");
    EXPECT_FALSE(*load_catalog());
    EXPECT_EQ(status_text(), "Corvane's download mirror is turned off.\n");
  }
  show();
  manual.advance(600s);
  EXPECT_EQ(status_text(), "The mirror's gate is shut (GitHub shows Corvane): no catalog is used.\n");
}

TEST_F(CatalogLoading, KeptCatalogueIsCheckedWhenReadBack) {
  hide();
  const auto bytes = catalog_bytes(2);
  publish(bytes);
  ASSERT_TRUE(load_catalog());
  const auto digest = digest::sha256_hex(bytes);
  const auto copy = folder() / ("catalog-" + digest + ".json");
  test::write_file(copy, catalog_bytes(9));
  auto kept = check_signature(folder(), mirror_key_list(), mirror.base_url());
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().text, "Corvane's mirror catalog seq 2 that this launcher took last can't be read now (" +
                                   copy.string() + " isn't the copy taken).");
  EXPECT_FALSE(kept.error().record_unreadable);
  test::write_file(copy, bytes);
  const auto signature = folder() / ("catalog-" + digest + ".json.sig");
  test::write_file(signature, "not a signature\n");
  kept = check_signature(folder(), mirror_key_list(), mirror.base_url());
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().text, "Corvane's mirror catalog seq 2 that this launcher took last can't be read now (" +
                                   copy.string() + " isn't signed by a mirror key this launcher knows).");
  std::filesystem::remove(signature);
  kept = check_signature(folder(), mirror_key_list(), mirror.base_url());
  ASSERT_FALSE(kept);
  EXPECT_TRUE(kept.error().text.find("(" + signature.string() + ": ") != std::string::npos) << kept.error().text;
  test::write_file(signature, sign(bytes));
  test::write_file(folder() / "committed", "3 " + digest);
  kept = check_signature(folder(), mirror_key_list(), mirror.base_url());
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().text, "Corvane's mirror catalog seq 3 that this launcher took last can't be read now (" +
                                   copy.string() + " isn't seq 3).");
  test::write_file(folder() / "committed", "2  " + digest);
  kept = check_signature(folder(), mirror_key_list(), mirror.base_url());
  ASSERT_FALSE(kept);
  EXPECT_TRUE(kept.error().record_unreadable);
  EXPECT_EQ(kept.error().text, "Corvane's mirror catalog was refused: the record of the one taken last (" +
                                   (folder() / "committed").string() + ") can't be read (it is garbled).");
  // While the gate can't be asked, the kept catalogue binds and nothing is fetched.
  test::write_file(folder() / "committed", "2 " + digest);
  test::write_file(copy, bytes);
  github.set_standing_fault("/corvane/corvane", test::Fault{.status = 503});
  manual.advance(600s);
  const auto before = mirror.total_requests();
  auto loaded = load_catalog();
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(mirror.total_requests(), before);
}

}  // namespace
}  // namespace corvane::mirror_catalog
