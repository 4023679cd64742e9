#include "account/session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "i18n/i18n.hpp"

namespace corvane::account {

namespace {

constexpr const char* changed_profile_text = "The Microsoft account now has another Minecraft profile. Sign in again.";

void report(const Progress& progress, std::uint8_t step) {
  if (progress) progress(step);
}

struct WarningSlot {
  std::mutex mutex;
  std::optional<std::string> text;
};

WarningSlot& warning_slot() {
  static WarningSlot slot;
  return slot;
}

void print_error(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string step_text(std::uint8_t step) {
  switch (step) {
    case step_keychain: return "Reading keychain…";
    case step_renewing: return "Renewing Microsoft sign-in…";
    case step_xbox: return "Signing in to Xbox Live…";
    case step_minecraft: return "Getting Minecraft session…";
    case step_profile: return "Loading Minecraft profile…";
    case step_saving: return "Saving sign-in…";
    case step_signing_out: return "Signing out…";
    default: return "Waiting for account access…";
  }
}

std::string no_profile_sentence(const std::string& name) {
  return fmt::format("{} has no Minecraft profile. Buy the game for this Microsoft account or sign in with another.",
                     name);
}

RenewOutcome renew_session(const microsoft::Endpoints& endpoints, const std::optional<std::string>& client_id,
                           const std::string& expected_uuid, Secrets& secrets, bool force, const Progress& progress) {
  if (secrets.sign_in_required) return RenewFailed{sign_in_expired_text};
  const bool fresh = unix_after(3600) < secrets.minecraft_expires_at;
  if (force || !fresh) {
    report(progress, step_renewing);
    if (!client_id) return RenewFailed{no_client_id_text};
    auto tokens = refresh_tokens(endpoints.microsoft, *client_id, secrets.refresh_token);
    if (!tokens) {
      if (tokens.error() == sign_in_expired_text) secrets.sign_in_required = true;
      return RenewFailed{tokens.error()};
    }
    // Kept at once: a later failure still hands back the new refresh token for storing.
    secrets.refresh_token = tokens->refresh_token;
    auto login = minecraft_login(endpoints, tokens->access_token, progress);
    if (!login) return RenewFailed{login.error()};
    secrets.minecraft_token = std::move(login->token);
    secrets.xuid = std::move(login->xuid);
    secrets.minecraft_expires_at = login->expires_at;
    secrets.sign_in_required = false;
  }
  report(progress, step_profile);
  auto profile = fetch_profile(endpoints, secrets.minecraft_token);
  if (!profile) return RenewFailed{profile.error()};
  if (std::holds_alternative<NoProfile>(*profile)) return RenewedNoProfile{};
  auto& found = std::get<MinecraftProfile>(*profile);
  if (found.uuid != expected_uuid) {
    secrets.sign_in_required = true;
    return RenewFailed{changed_profile_text};
  }
  return RenewedWithProfile{std::move(found)};
}

std::expected<FoundSession, NoSessionFound> find_session(const microsoft::Endpoints& endpoints,
                                                         const std::optional<std::string>& client_id,
                                                         KeychainStore& store, Accounts& accounts) {
  const auto selected_uuid = accounts.selected_account() ? std::optional(accounts.selected_account()->uuid)
                                                         : std::nullopt;
  std::vector<Account> order = accounts.accounts;
  std::stable_partition(order.begin(), order.end(),
                        [&](const Account& a) { return selected_uuid && a.uuid == *selected_uuid; });

  FoundSession found;
  std::optional<std::string> last_read_failure;
  for (const auto& account : order) {
    const bool is_selected = selected_uuid && account.uuid == *selected_uuid;
    auto lock = session::run_account_operation(store);
    auto stored = store.get(account.uuid);
    if (!stored) {
      auto text = i18n::format("Can't read {name}'s sign-in: {why}", {{"name", account.name}, {"why", stored.error()}});
      print_error("Corvane: " + text);
      if (is_selected) found.selected_failure = text;
      last_read_failure = text;
      continue;
    }
    std::optional<Secrets> secrets;
    if (*stored)
      if (auto parsed = parse_secrets(**stored)) secrets = std::move(*parsed);
    if (!secrets) {
      if (is_selected) found.selected_failure = account.name + " is no longer signed in on this computer. Sign in again.";
      continue;
    }
    RenewOutcome outcome = lock ? renew_session(endpoints, client_id, account.uuid, *secrets, false, {})
                                : RenewOutcome{RenewFailed{lock.error()}};
    if (auto* renewed = std::get_if<RenewedWithProfile>(&outcome)) {
      Account fresh = account_of(renewed->profile);
      replace_account_entry(accounts.accounts, fresh);
      found.stopped_at = PlaySession{fresh, *secrets};
      if (is_selected) found.selected = found.stopped_at;
    } else if (auto* failed = std::get_if<RenewFailed>(&outcome)) {
      if (is_selected) found.selected_failure = failed->message;
    } else if (is_selected) {
      found.selected_failure = no_profile_sentence(account.name);
    }
    if (lock) {
      auto after = secrets_json(*secrets);
      if (after != **stored) {
        if (auto written = store.set(account.uuid, after); !written) {
          auto warning = fmt::format(
              "{}'s renewed sign-in couldn't be saved in the keychain ({}): you may have to sign in again next time.",
              account.name, written.error());
          put_keychain_warning(warning);
          found.warning = std::move(warning);
        }
      }
    }
    if (!std::holds_alternative<RenewedNoProfile>(outcome)) return found;
  }
  return std::unexpected(NoSessionFound{std::move(last_read_failure)});
}

std::expected<FoundSession, std::optional<std::string>> selected_session(const microsoft::Endpoints& endpoints,
                                                                         const std::optional<std::string>& client_id,
                                                                         KeychainStore& store, Accounts& accounts) {
  if (!accounts.selected_account()) {
    if (accounts.accounts.empty())
      accounts.selected.reset();
    else
      accounts.selected = accounts.accounts.front().uuid;
  }
  auto found = find_session(endpoints, client_id, store, accounts);
  if (!found) return std::unexpected(std::move(found.error().last_read_failure));
  auto selected = accounts.selected_account();
  if (!selected) return std::unexpected(found->selected_failure);
  // A selected session renewed in this search was read from the keychain a moment ago (and
  // only rewritten with what it now holds): another D-Bus round trip would tell nothing new.
  const bool just_read = found->selected && found->selected->account.uuid == selected->uuid;
  if (!just_read && !read_secrets(store, selected->uuid)) return std::unexpected(found->selected_failure);
  return std::move(*found);
}

std::expected<void, std::string> store_new_sign_in(Accounts& accounts, KeychainStore& store,
                                                   const std::optional<Account>& started_for, const SignedIn& signed_in,
                                                   const CancelCheck& cancelled, const Progress& progress) {
  if (cancelled && cancelled()) return std::unexpected(cancelled_text);
  if (started_for) {
    if (signed_in.profile.uuid != started_for->uuid)
      return std::unexpected(fmt::format("Signed in as {} instead of {}. Use the Microsoft account for {} and try again.",
                                         signed_in.profile.name, started_for->name, started_for->name));
    bool still_there = std::any_of(accounts.accounts.begin(), accounts.accounts.end(),
                                   [&](const Account& a) { return a.uuid == started_for->uuid; });
    if (!still_there)
      return std::unexpected("That account was signed out while sign-in was in progress. Add it again to continue.");
  }
  report(progress, step_saving);
  const auto selection_before = accounts.selected;
  if (auto stored = store_account(accounts, store, account_of(signed_in.profile), signed_in.secrets); !stored)
    return std::unexpected(stored.error());
  if (started_for) accounts.selected = selection_before;
  return {};
}

std::expected<JavaSession, std::string> java_play_session() {
  auto accounts = load_accounts();
  if (!accounts) return std::unexpected(accounts.error());
  KeychainStore& store = keychain();
  auto found = selected_session(microsoft::oauth_base(), msa_client_id(), store, *accounts);
  if (auto saved = save_accounts_merged(*accounts); !saved)
    print_error("Corvane: the accounts are not saved: " + saved.error());
  if (!found) return std::unexpected(found.error().value_or(missing_sign_in_text));
  std::optional<PlaySession> session = found->selected;
  if (!session) {
    // The renewal failed: the selected account's stored token may still serve (a short outage
    // of the services), but only while no new sign-in is asked for.
    auto selected = accounts->selected_account();
    auto stored = selected ? read_secrets(store, selected->uuid) : std::nullopt;
    if (!stored || stored->sign_in_required)
      return std::unexpected(found->selected_failure.value_or(missing_sign_in_text));
    session = PlaySession{*selected, *stored};
  }
  return JavaSession{session->account.name, session->account.uuid, session->secrets.minecraft_token,
                     session->secrets.xuid.value_or(""), found->warning};
}

bool account_for_play(const Accounts& accounts, KeychainStore& store) {
  if (auto selected = accounts.selected_account(); selected && read_secrets(store, selected->uuid)) return true;
  return std::any_of(accounts.accounts.begin(), accounts.accounts.end(),
                     [&](const Account& a) { return read_secrets(store, a.uuid).has_value(); });
}

std::optional<std::string> take_keychain_warning() {
  auto& slot = warning_slot();
  std::lock_guard lock(slot.mutex);
  return std::exchange(slot.text, std::nullopt);
}

void put_keychain_warning(std::string warning) {
  auto& slot = warning_slot();
  std::lock_guard lock(slot.mutex);
  slot.text = std::move(warning);
}

}  // namespace corvane::account
