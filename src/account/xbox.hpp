#pragma once

// From a Microsoft access token to what the game needs: Xbox Live user authentication, XSTS,
// the game services' login (two routes) and the player's profile.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "account/accounts_file.hpp"
#include "account/microsoft.hpp"
#include "account/msa.hpp"
#include "account/secrets.hpp"

namespace corvane::account {

struct MinecraftLogin {
  std::string token;
  std::optional<std::string> xuid;
  std::uint64_t expires_at = 0;
};

struct MinecraftProfile {
  std::string uuid;  // 32 lower-case hexadecimal digits
  std::string name;
  std::optional<Skin> skin;
  std::optional<std::string> cape;
};

struct NoProfile {};
using ProfileAnswer = std::variant<MinecraftProfile, NoProfile>;

// Progress steps of the chain.
inline constexpr std::uint8_t step_xbox = 3;
inline constexpr std::uint8_t step_minecraft = 4;
inline constexpr std::uint8_t step_profile = 6;

std::expected<MinecraftLogin, std::string> minecraft_login(const microsoft::Endpoints& endpoints,
                                                           const std::string& microsoft_access_token,
                                                           const Progress& progress);
std::expected<ProfileAnswer, std::string> fetch_profile(const microsoft::Endpoints& endpoints,
                                                        const std::string& minecraft_token);

// A finished chain: the profile and the Secrets to keep for it (the Microsoft access token is
// not kept).
struct SignedIn {
  MinecraftProfile profile;
  Secrets secrets;
};

// Login, then the profile (step 6); no profile is the missing-profile sentence.
std::expected<SignedIn, std::string> finish_sign_in(const microsoft::Endpoints& endpoints,
                                                    const MicrosoftTokens& tokens, const Progress& progress);
// The same without progress reports (the command line).
std::expected<SignedIn, std::string> finish_sign_in_quietly(const microsoft::Endpoints& endpoints,
                                                            const MicrosoftTokens& tokens);
inline std::expected<SignedIn, std::string> complete_sign_in(const microsoft::Endpoints& endpoints,
                                                             const MicrosoftTokens& tokens) {
  return finish_sign_in_quietly(endpoints, tokens);
}

// The saved-list entry of a profile.
Account account_of(const MinecraftProfile& profile);

// The readers of the XSTS and profile answers.
struct XstsToken {
  std::string token;
  std::string user_hash;
  std::optional<std::string> xuid;
};
std::expected<XstsToken, std::string> read_xsts_answer(const ServiceAnswer& answer);
std::expected<ProfileAnswer, std::string> read_profile_answer(const ServiceAnswer& answer);

// The sentence for a number in XSTS's "XErr".
std::string xsts_error_text(std::uint64_t xerr);
std::string no_profile_text();

}  // namespace corvane::account
