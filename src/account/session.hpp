#pragma once

// Keeping a saved account's game session fresh: renewal, the search for a session to play
// with, storing a sign-in that has just finished, and the progress record the sign-in shows.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "account/account.hpp"
#include "account/microsoft.hpp"
#include "account/msa.hpp"
#include "account/xbox.hpp"

namespace corvane::account {

// Progress steps besides those of the chain (xbox.hpp).
inline constexpr std::uint8_t step_waiting = 0;
inline constexpr std::uint8_t step_keychain = 1;
inline constexpr std::uint8_t step_renewing = 2;
inline constexpr std::uint8_t step_saving = 7;
inline constexpr std::uint8_t step_signing_out = 8;
// The text of a step; an unknown number shows the waiting text.
std::string step_text(std::uint8_t step);

struct SignInProgress {
  struct AskingMicrosoft {};
  struct CodeShown {
    DeviceCode code;
  };
  struct Step {
    std::uint8_t step = 0;
  };
  struct Failed {
    std::string message;
  };
  struct Done {
    Account account;
  };
  std::variant<AskingMicrosoft, CodeShown, Step, Failed, Done> value;
};

struct PlaySession {
  Account account;
  Secrets secrets;
};

struct RenewedWithProfile {
  MinecraftProfile profile;
};
struct RenewedNoProfile {};
struct RenewFailed {
  std::string message;
};
using RenewOutcome = std::variant<RenewedWithProfile, RenewedNoProfile, RenewFailed>;

// Renews `secrets` when the game-services token has an hour or less left (always when
// forced), then reads the profile. `secrets` carries every change, also on failure (a new
// refresh token, a raised sign_in_required), for the caller to store.
RenewOutcome renew_session(const microsoft::Endpoints& endpoints, const std::optional<std::string>& client_id,
                           const std::string& expected_uuid, Secrets& secrets, bool force, const Progress& progress);

struct FoundSession {
  std::optional<PlaySession> selected;
  std::optional<std::string> selected_failure;
  std::optional<PlaySession> stopped_at;
  std::optional<std::string> warning;
};
struct NoSessionFound {
  std::optional<std::string> last_read_failure;
};

// Tries the selected account first, then the others in list order, each under the account
// lock, and stops at the first whose saved sign-in could be read (unless it has no profile).
// Renewed names, skins and capes land in `accounts`; the caller saves the file.
std::expected<FoundSession, NoSessionFound> find_session(const microsoft::Endpoints& endpoints,
                                                         const std::optional<std::string>& client_id,
                                                         KeychainStore& store, Accounts& accounts);

// The session of the selected account (the first saved one when none is selected). Fails with
// a text, or without one when no account has a readable sign-in.
std::expected<FoundSession, std::optional<std::string>> selected_session(const microsoft::Endpoints& endpoints,
                                                                         const std::optional<std::string>& client_id,
                                                                         KeychainStore& store, Accounts& accounts);

// Keeps a finished sign-in: its secrets in the keychain, its entry in `accounts` (selected when
// it is new). The caller holds the account lock and saves accounts.json.
std::expected<void, std::string> store_new_sign_in(Accounts& accounts, KeychainStore& store,
                                                   const std::optional<Account>& started_for, const SignedIn& signed_in,
                                                   const CancelCheck& cancelled, const Progress& progress);

// The session of a Java game launch.
struct JavaSession {
  std::string name;
  std::string uuid;
  std::string access_token;
  std::string xuid;  // empty when the account has none
  std::optional<std::string> keychain_warning;
};

// The selected account's session (renewed when due), for a Java launch. When the selected
// account cannot give one the launch fails with the reason: it never plays as another account.
std::expected<JavaSession, std::string> java_play_session();

// True when the selected account, else any other saved one, has saved Secrets from a
// finished sign-in.
bool account_for_play(const Accounts& accounts, KeychainStore& store);

// The last warning that renewed secrets could not be kept in the keychain; taking it empties it.
std::optional<std::string> take_keychain_warning();
void put_keychain_warning(std::string warning);

// The sentences of an account without a Minecraft profile and of no signed-in account.
std::string no_profile_sentence(const std::string& name);
inline constexpr const char* missing_sign_in_text =
    "No Microsoft account is signed in. Sign in with a Microsoft account to play.";

}  // namespace corvane::account
