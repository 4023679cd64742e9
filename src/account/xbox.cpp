#include "account/xbox.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "corvane/base/text.hpp"

namespace corvane::account {

namespace {

constexpr const char* xbox_refused = "Xbox Live refused the sign-in.";
constexpr const char* services_refused = "The Minecraft services refused the sign-in.";

const std::string* text_at(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::optional<std::uint64_t> whole_number(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

void report(const Progress& progress, std::uint8_t step) {
  if (progress) progress(step);
}

// The first element of `list` whose "state" is "ACTIVE".
const nlohmann::json* first_active(const nlohmann::json& profile, const char* list) {
  if (!profile.is_object()) return nullptr;
  auto it = profile.find(list);
  if (it == profile.end() || !it->is_array()) return nullptr;
  for (const auto& item : *it)
    if (const auto* state = text_at(item, "state"); state && *state == "ACTIVE") return &item;
  return nullptr;
}

}  // namespace

std::string xsts_error_text(std::uint64_t xerr) {
  switch (xerr) {
    case 2148916233u:
      return fmt::format(
          "This Microsoft account has no Xbox profile yet. Sign in once at {} to create one, then try again.",
          microsoft::xbox_website);
    case 2148916235u: return "Xbox Live is not available in your country or region.";
    case 2148916236u:
    case 2148916237u:
      return fmt::format("This account needs adult verification on {} before it can play.", microsoft::xbox_website);
    case 2148916238u: return "This is a child account: an adult has to add it to a Microsoft family first.";
    default: return fmt::format("Xbox Live refused the sign-in (error {}).", xerr);
  }
}

std::string no_profile_text() {
  return fmt::format("This account has no Minecraft profile yet. Create one at {}, then sign in again.",
                     microsoft::minecraft_website);
}

std::expected<MinecraftLogin, std::string> minecraft_login(const microsoft::Endpoints& endpoints,
                                                           const std::string& microsoft_access_token,
                                                           const Progress& progress) {
  report(progress, step_xbox);
  // The site name is the user authentication host of the built-in address, whatever address
  // the request goes to.
  nlohmann::ordered_json user_body = {
      {"Properties",
       {{"AuthMethod", "RPS"}, {"SiteName", microsoft::xbox_site_name}, {"RpsTicket", "d=" + microsoft_access_token}}},
      {"RelyingParty", microsoft::xbox_relying_party},
      {"TokenType", "JWT"}};
  auto user = send_request(http_request("POST", endpoints.xbox_user_auth), user_body, "Xbox Live");
  if (!user) return std::unexpected(user.error());
  const auto* user_token = text_at(user->body, "Token");
  if (user->status != 200 || !user_token) return std::unexpected(xbox_refused);

  nlohmann::ordered_json xsts_body = {
      {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", nlohmann::ordered_json::array({*user_token})}}},
      {"RelyingParty", microsoft::minecraft_relying_party},
      {"TokenType", "JWT"}};
  auto xsts = send_request(http_request("POST", endpoints.xsts), xsts_body, "Xbox Live");
  if (!xsts) return std::unexpected(xsts.error());
  auto read = read_xsts_answer(*xsts);
  if (!read) return std::unexpected(read.error());

  report(progress, step_minecraft);
  const std::string identity = fmt::format("XBL3.0 x={};{}", read->user_hash, read->token);
  std::optional<ServiceAnswer> accepted;
  nlohmann::ordered_json launcher_body = {{"xtoken", identity}, {"platform", "PC_LAUNCHER"}};
  auto first = send_request(http_request("POST", endpoints.minecraft_services + "/launcher/login"), launcher_body,
                            "the Minecraft services");
  if (first && first->status == 200 && text_at(first->body, "access_token")) {
    accepted = std::move(*first);
  } else {
    nlohmann::ordered_json xbox_body = {{"identityToken", identity}};
    auto second = send_request(http_request("POST", endpoints.minecraft_services + "/authentication/login_with_xbox"),
                               xbox_body, "the Minecraft services");
    if (!second) return std::unexpected(second.error());
    if (second->status == 403)
      return std::unexpected("The Minecraft services refused this launcher: its app is not approved by Mojang yet.");
    if (second->status == 429) return std::unexpected("Too many sign-ins in a short time. Wait a minute and try again.");
    if (second->status != 200 || !text_at(second->body, "access_token")) return std::unexpected(services_refused);
    accepted = std::move(*second);
  }
  MinecraftLogin login;
  login.token = *text_at(accepted->body, "access_token");
  login.xuid = std::move(read->xuid);
  std::uint64_t lifetime = whole_number(accepted->body, "expires_in").value_or(86400);
  login.expires_at = unix_after(std::min<std::uint64_t>(lifetime, 604800));
  return login;
}

std::expected<XstsToken, std::string> read_xsts_answer(const ServiceAnswer& answer) {
  if (auto xerr = whole_number(answer.body, "XErr")) return std::unexpected(xsts_error_text(*xerr));
  const auto* token = text_at(answer.body, "Token");
  const nlohmann::json* claims = nullptr;
  if (answer.body.is_object()) {
    static const nlohmann::json::json_pointer pointer("/DisplayClaims/xui/0");
    try {
      if (answer.body.contains(pointer)) claims = &answer.body.at(pointer);
    } catch (const nlohmann::json::exception&) {
      claims = nullptr;  // a member on the way is of another kind
    }
  }
  const auto* user_hash = claims ? text_at(*claims, "uhs") : nullptr;
  if (answer.status != 200 || !token || !user_hash) return std::unexpected(xbox_refused);
  XstsToken read{*token, *user_hash, std::nullopt};
  if (const auto* xid = text_at(*claims, "xid")) read.xuid = *xid;
  return read;
}

std::expected<ProfileAnswer, std::string> fetch_profile(const microsoft::Endpoints& endpoints,
                                                        const std::string& minecraft_token) {
  auto request = http_request("GET", endpoints.minecraft_services + "/minecraft/profile");
  with_bearer(request, minecraft_token);
  auto answer = send_request(std::move(request), std::monostate{}, "the Minecraft services");
  if (!answer) return std::unexpected(answer.error());
  return read_profile_answer(*answer);
}

std::expected<ProfileAnswer, std::string> read_profile_answer(const ServiceAnswer& answer) {
  if (answer.status == 404) return NoProfile{};
  const auto* id = text_at(answer.body, "id");
  const auto* name = text_at(answer.body, "name");
  if (!id || !name) return std::unexpected("Could not read the Minecraft profile.");
  MinecraftProfile profile;
  for (char c : *id)
    if (c != '-') profile.uuid += c;
  profile.uuid = text::ascii_lower(profile.uuid);
  // The uuid keys the keychain entry and the account list: only the form the service documents.
  if (profile.uuid.size() != 32 || !text::all_hex(profile.uuid, text::HexCase::lower))
    return std::unexpected("Could not read the Minecraft profile.");
  profile.name = *name;
  if (const auto* skin = first_active(answer.body, "skins")) {
    if (const auto* url = text_at(*skin, "url")) {
      const auto* variant = text_at(*skin, "variant");
      profile.skin = Skin{*url, text::ascii_lower(variant ? *variant : std::string("CLASSIC"))};
    }
  }
  if (const auto* cape = first_active(answer.body, "capes"))
    if (const auto* url = text_at(*cape, "url")) profile.cape = *url;
  return profile;
}

std::expected<SignedIn, std::string> finish_sign_in(const microsoft::Endpoints& endpoints,
                                                    const MicrosoftTokens& tokens, const Progress& progress) {
  auto login = minecraft_login(endpoints, tokens.access_token, progress);
  if (!login) return std::unexpected(login.error());
  report(progress, step_profile);
  auto profile = fetch_profile(endpoints, login->token);
  if (!profile) return std::unexpected(profile.error());
  if (std::holds_alternative<NoProfile>(*profile)) return std::unexpected(no_profile_text());
  SignedIn done;
  done.profile = std::get<MinecraftProfile>(std::move(*profile));
  done.secrets.refresh_token = tokens.refresh_token;
  done.secrets.sign_in_required = false;
  done.secrets.minecraft_token = std::move(login->token);
  done.secrets.minecraft_expires_at = login->expires_at;
  done.secrets.xuid = std::move(login->xuid);
  return done;
}

std::expected<SignedIn, std::string> finish_sign_in_quietly(const microsoft::Endpoints& endpoints,
                                                            const MicrosoftTokens& tokens) {
  return finish_sign_in(endpoints, tokens, {});
}

Account account_of(const MinecraftProfile& profile) {
  return Account{profile.uuid, profile.name, profile.skin, profile.cape};
}

}  // namespace corvane::account
