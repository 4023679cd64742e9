// The device-code grant and the Xbox Live / game-services chain against the fake services.

#include <gtest/gtest.h>

#include <chrono>

#include "account/microsoft.hpp"
#include "account/msa.hpp"
#include "account/xbox.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/test/fake_microsoft.hpp"

namespace corvane::account {
namespace {

using test::FakeMicrosoft;
using S = FakeMicrosoft::Service;
using namespace std::chrono_literals;

class ChainTest : public ::testing::Test {
 protected:
  ChainTest() { fake.use(); }
  microsoft::Endpoints endpoints() const { return microsoft::oauth_base(); }
  std::string base() const { return endpoints().microsoft; }

  FakeMicrosoft fake;
  ManualClock clock;
  ScopedClock scoped{clock};
};

TEST(ClientId, FromTheEnvironmentTrimmedOrBuiltIn) {
  {
    test::ScopedEnv unset("CORVANE_MSA_CLIENT_ID", std::nullopt);
    auto id = msa_client_id();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 36u);
  }
  {
    test::ScopedEnv spaces("CORVANE_MSA_CLIENT_ID", " \t\u3000 ");
    EXPECT_FALSE(msa_client_id());
  }
  {
    test::ScopedEnv padded("CORVANE_MSA_CLIENT_ID", "\u00a0 abc-123 \n");
    EXPECT_EQ(msa_client_id(), "abc-123");
  }
  {
    test::ScopedEnv broken("CORVANE_MSA_CLIENT_ID", "\xff\xfe");
    EXPECT_EQ(msa_client_id()->size(), 36u);
  }
}

TEST_F(ChainTest, DeviceCodeRequestSendsTheFormAndReadsTheAnswer) {
  auto code = request_device_code(base(), FakeMicrosoft::client_id);
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(code->user_code, FakeMicrosoft::user_code);
  EXPECT_EQ(code->verification_uri, "http://login.test/link");
  EXPECT_EQ(code->interval, 1u);  // 0 polls every second
  auto forms = fake.forms(S::device_code);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0]["client_id"], FakeMicrosoft::client_id);
  EXPECT_EQ(forms[0]["scope"], "XboxLive.signin offline_access");
  auto body = fake.server().recorded(fake.path(S::device_code)).at(0);
  EXPECT_EQ(body.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(body.header("User-Agent").rfind("corvane-launcher/", 0), 0u);
}

TEST_F(ChainTest, DeviceCodeIntervalAndLifetimeAreBounded) {
  struct Case {
    std::optional<nlohmann::json> interval, expires_in;
    std::uint64_t want_interval, want_lifetime;
  };
  const std::vector<Case> cases = {
      {0, 900, 1, 900},      {90, 7200, 60, 3600},    {std::nullopt, std::nullopt, 5, 900},
      {2.5, -3, 5, 900},     {"7", 60, 5, 60},         {-1, 3600, 5, 3600},
  };
  for (const auto& c : cases) {
    fake.set_device_code(c.interval, c.expires_in);
    auto before = unix_now();
    auto code = request_device_code(base(), FakeMicrosoft::client_id);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->interval, c.want_interval) << (c.interval ? c.interval->dump() : "none");
    EXPECT_EQ(code->expires_at, before + c.want_lifetime);
  }
}

TEST_F(ChainTest, DeviceCodeRefusals) {
  fake.queue(S::device_code, FakeMicrosoft::oauth_error("invalid_client"));
  fake.queue(S::device_code, {200, {{"user_code", "X"}}});  // no device code
  fake.queue(S::device_code, {500, nullptr});
  EXPECT_EQ(request_device_code(base(), "id").error(),
            "Microsoft refused this launcher's app registration (client ID).");
  EXPECT_EQ(request_device_code(base(), "id").error(), "Microsoft sign-in failed.");
  EXPECT_EQ(request_device_code(base(), "id").error(), "Microsoft sign-in failed.");
  fake.set_device_code(0, 900);
  auto missing_uri = nlohmann::json{{"user_code", "U"}, {"device_code", "D"}};
  fake.queue(S::device_code, {200, missing_uri});
  EXPECT_EQ(request_device_code(base(), "id")->verification_uri, microsoft::device_login_page);
}

TEST_F(ChainTest, PollingSurvivesPendingAndSlowDown) {
  fake.queue(S::device_token, FakeMicrosoft::oauth_error("authorization_pending"));
  fake.queue(S::device_token, FakeMicrosoft::oauth_error("slow_down"));
  fake.queue(S::device_token, FakeMicrosoft::oauth_error("authorization_pending"));
  fake.queue(S::device_token, FakeMicrosoft::oauth_error("slow_down"));
  auto code = request_device_code(base(), FakeMicrosoft::client_id);
  ASSERT_TRUE(code);
  code->interval = 55;
  auto start = clock.now();
  auto tokens = poll_device_code(base(), FakeMicrosoft::client_id, *code, [] { return false; });
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(tokens->refresh_token, fake.last_refresh_token());
  // Waits: 55, 55, 60 (slowed, capped), 60, 60.
  EXPECT_EQ(clock.now() - start, std::chrono::seconds(55 + 55 + 60 + 60 + 60));
  auto forms = fake.forms(S::device_token);
  ASSERT_EQ(forms.size(), 5u);
  EXPECT_EQ(forms[0]["grant_type"], "urn:ietf:params:oauth:grant-type:device_code");
  EXPECT_EQ(forms[0]["device_code"], code->device_code);
  for (auto pause : clock.sleeps()) EXPECT_LE(pause, std::chrono::milliseconds(100));
}

TEST_F(ChainTest, PollingEndsOnCancelExpiryAndRefusal) {
  auto code = request_device_code(base(), FakeMicrosoft::client_id);
  ASSERT_TRUE(code);
  int asked = 0;
  auto cancelled = poll_device_code(base(), "id", *code, [&] { return ++asked == 3; });
  EXPECT_EQ(cancelled.error(), "Sign-in cancelled.");
  EXPECT_EQ(clock.now().time_since_epoch(), std::chrono::milliseconds(200));
  EXPECT_EQ(fake.requests(S::device_token), 0u);

  // A code that expires during the wait is not polled again.
  auto expiring = *code;
  expiring.expires_at = unix_now();
  expiring.interval = 1;
  EXPECT_EQ(poll_device_code(base(), "id", expiring, {}).error(), "The sign-in code expired. Start again.");
  EXPECT_EQ(fake.requests(S::device_token), 0u);

  fake.queue(S::device_token, FakeMicrosoft::oauth_error("authorization_declined"));
  EXPECT_EQ(poll_device_code(base(), "id", *code, {}).error(), "Sign-in was declined in the browser.");
}

TEST(OAuthErrors, TextPerCode) {
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nullptr, "Microsoft sign-in failed."},
      {{{"error", 7}}, "Microsoft sign-in failed."},
      {{{"error", "expired_token"}}, "The sign-in code expired. Start again."},
      {{{"error", "invalid_grant"}}, "Your Microsoft sign-in expired. Sign in again."},
      {{{"error", "invalid_client"}}, "Microsoft refused this launcher's app registration (client ID)."},
      {{{"error", "unauthorized_client"}}, "Microsoft refused this launcher's app registration (client ID)."},
      {{{"error", "bad_verification_code"}}, "The sign-in code was not recognised. Start again."},
      {{{"error", "authorization_declined"}}, "Sign-in was declined in the browser."},
      {{{"error", "Invalid_Grant"}}, "Microsoft sign-in failed (Invalid_Grant)."},
      {{{"error", "server_error"}}, "Microsoft sign-in failed (server_error)."},
  };
  for (const auto& [body, text] : cases) EXPECT_EQ(oauth_error_text({400, body}), text) << body.dump();
  // A 200 answer without a refresh token is a refusal too.
  EXPECT_EQ(read_token_answer({200, {{"access_token", "a"}}}).error(), "Microsoft sign-in failed.");
  EXPECT_EQ(read_token_answer({400, {{"access_token", "a"}, {"refresh_token", "r"}}}).error(),
            "Microsoft sign-in failed.");
  EXPECT_TRUE(read_token_answer({200, {{"access_token", "a"}, {"refresh_token", "r"}}}));
}

TEST_F(ChainTest, UnreachableServicesAndOversizedAnswers) {
  auto closed = endpoints();
  {
    test::TestServer gone;
    closed.microsoft = gone.url("/msa");
    closed.xbox_user_auth = gone.url("/user");
  }
  EXPECT_EQ(request_device_code(closed.microsoft, "id").error(),
            "Could not reach Microsoft. Check your internet connection.");
  EXPECT_EQ(minecraft_login(closed, "token", {}).error(), "Could not reach Xbox Live. Check your internet connection.");

  // An answer past 1 MiB is not read: it counts as no JSON at all.
  std::string big(2u << 20, ' ');
  big = R"({"user_code":"U","device_code":"D")" + big + "}";
  fake.server().add_handler("POST", "/big/devicecode", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/json");
  });
  EXPECT_EQ(request_device_code(fake.server().url("/big"), "id").error(), "Microsoft sign-in failed.");
}

TEST_F(ChainTest, LoginRunsTheFourRequestsInOrder) {
  std::vector<int> steps;
  auto login = minecraft_login(endpoints(), "msa-token", [&](std::uint8_t s) { steps.push_back(s); });
  ASSERT_TRUE(login) << login.error();
  EXPECT_EQ(steps, (std::vector<int>{3, 4}));
  EXPECT_EQ(login->token, fake.last_minecraft_token());
  EXPECT_EQ(login->xuid, "2535400000000001");
  EXPECT_EQ(login->expires_at, unix_now() + 86400);

  auto user = fake.json_bodies(S::user_auth).at(0);
  EXPECT_EQ(user.dump(), nlohmann::json::parse(R"({"Properties":{"AuthMethod":"RPS","SiteName":"user.auth.xboxlive.com",
      "RpsTicket":"d=msa-token"},"RelyingParty":"http://auth.xboxlive.com","TokenType":"JWT"})").dump());
  auto xsts = fake.json_bodies(S::xsts).at(0);
  EXPECT_EQ(xsts["Properties"]["SandboxId"], "RETAIL");
  EXPECT_EQ(xsts["RelyingParty"], "rp://api.minecraftservices.com/");
  auto launcher = fake.json_bodies(S::launcher_login).at(0);
  EXPECT_EQ(launcher["platform"], "PC_LAUNCHER");
  EXPECT_EQ(launcher["xtoken"].get<std::string>().rfind("XBL3.0 x=4242;xsts-", 0), 0u);
  EXPECT_EQ(fake.requests(S::login_with_xbox), 0u);
}

TEST_F(ChainTest, XstsRefusals) {
  struct Case {
    int status;
    const char* body;
    std::string text;
  };
  const std::vector<Case> cases = {
      {401, R"({"XErr":2148916238})", "This is a child account: an adult has to add it to a Microsoft family first."},
      {401, R"({"XErr":2148916234})", "Xbox Live refused the sign-in (error 2148916234)."},
      {401, R"({"XErr":2148916235})", "Xbox Live is not available in your country or region."},
      {401, R"({"XErr":2148916233})",
       "This Microsoft account has no Xbox profile yet. Sign in once at https://www.xbox.com to create one, then try "
       "again."},
      {401, R"({"XErr":2148916236})", "This account needs adult verification on https://www.xbox.com before it can play."},
      {200, R"({"XErr":2148916237,"Token":"t"})",
       "This account needs adult verification on https://www.xbox.com before it can play."},
      {200, R"({"Token":"t"})", "Xbox Live refused the sign-in."},
      {200, R"({"Token":"t","DisplayClaims":{"xui":"nope"}})", "Xbox Live refused the sign-in."},
      {401, R"({"XErr":-5})", "Xbox Live refused the sign-in."},
  };
  for (const auto& c : cases) {
    fake.queue(S::xsts, {c.status, nlohmann::json::parse(c.body)});
    EXPECT_EQ(minecraft_login(endpoints(), "t", {}).error(), c.text) << c.body;
  }
  fake.queue(S::user_auth, {200, {{"NotToken", 1}}});
  EXPECT_EQ(minecraft_login(endpoints(), "t", {}).error(), "Xbox Live refused the sign-in.");
  EXPECT_EQ(fake.requests(S::launcher_login), 0u);
}

TEST_F(ChainTest, SecondLoginRouteAndItsRefusals) {
  struct Case {
    int second_status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {429, "Too many sign-ins in a short time. Wait a minute and try again."},
      {403, "The Minecraft services refused this launcher: its app is not approved by Mojang yet."},
      {500, "The Minecraft services refused the sign-in."},
      {200, "The Minecraft services refused the sign-in."},  // without a token
  };
  for (const auto& c : cases) {
    fake.queue(S::launcher_login, {403, nullptr});
    fake.queue(S::login_with_xbox, {c.second_status, {{"nothing", true}}});
    EXPECT_EQ(minecraft_login(endpoints(), "t", {}).error(), c.text);
  }
  EXPECT_EQ(fake.json_bodies(S::login_with_xbox).at(0)["identityToken"].get<std::string>().rfind("XBL3.0 x=4242;", 0),
            0u);
  // The second route's success, without an Xbox user id and with a long lifetime.
  fake.queue(S::launcher_login, {200, {{"no_token", 1}}});
  fake.queue(S::xsts, {200, {{"Token", "t"}, {"DisplayClaims", {{"xui", {{{"uhs", "1"}}}}}}}});
  fake.queue(S::login_with_xbox, {200, {{"access_token", "mc"}, {"expires_in", 2000000}}});
  auto login = minecraft_login(endpoints(), "t", {});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->token, "mc");
  EXPECT_FALSE(login->xuid);
  EXPECT_EQ(login->expires_at, unix_now() + 604800);
}

TEST_F(ChainTest, Profile) {
  auto profile = fetch_profile(endpoints(), "mc-access-0001-5ecret");
  ASSERT_TRUE(profile) << profile.error();
  auto p = std::get<MinecraftProfile>(*profile);
  EXPECT_EQ(p.uuid, FakeMicrosoft::player_uuid);
  EXPECT_EQ(p.name, FakeMicrosoft::player_name);
  ASSERT_TRUE(p.skin);
  EXPECT_EQ(p.skin->url, "http://textures.test/skin");
  EXPECT_EQ(p.skin->variant, "slim");
  EXPECT_FALSE(p.cape);
  EXPECT_EQ(fake.server().recorded(fake.path(S::profile))[0].header("Authorization"), "Bearer mc-access-0001-5ecret");

  fake.profile()["skins"] = {{{"state", "ACTIVE"}, {"url", "u"}}};
  fake.profile()["capes"] = {{{"state", "INACTIVE"}, {"url", "c0"}}, {{"state", "ACTIVE"}, {"url", "c1"}}};
  p = std::get<MinecraftProfile>(*fetch_profile(endpoints(), "mc-access-x"));
  EXPECT_EQ(p.skin->variant, "classic");
  EXPECT_EQ(p.cape, "c1");
  fake.profile()["skins"] = {{{"state", "INACTIVE"}, {"url", "u"}}};
  EXPECT_FALSE(std::get<MinecraftProfile>(*fetch_profile(endpoints(), "mc-access-x")).skin);

  fake.queue(S::profile, {404, nullptr});
  EXPECT_TRUE(std::holds_alternative<NoProfile>(*fetch_profile(endpoints(), "t")));
  fake.queue(S::profile, {500, nullptr});
  EXPECT_EQ(fetch_profile(endpoints(), "t").error(), "Could not read the Minecraft profile.");
  fake.queue(S::profile, {200, {{"id", "../../etc"}, {"name", "x"}}});
  EXPECT_EQ(fetch_profile(endpoints(), "t").error(), "Could not read the Minecraft profile.");
}

}  // namespace
}  // namespace corvane::account
