#include "account/operations.hpp"

#include <algorithm>

#include "i18n/i18n.hpp"

namespace corvane::account {

namespace {
std::string text(std::string_view english) { return std::string(i18n::translate(english)); }
constexpr std::string_view sign_in_again = "Sign in again in your browser.";
constexpr std::string_view unreadable_secrets = "Could not read the saved sign-in. Sign in again.";
}  // namespace

SignInStatus failed_sign_in_status(const std::string& text) {
  SignInStatus status;
  status.message = text;
  status.kind = text == unreadable_secrets ? SignInKind::SignInAgain : SignInKind::Failed;
  return status;
}

SignInStatus sign_in_status(const std::optional<Secrets>& secrets, std::chrono::system_clock::time_point now) {
  if (!secrets) return {false, 0, text(sign_in_again), SignInKind::SignInAgain};
  if (secrets->sign_in_required) return {true, secrets->minecraft_expires_at, text(sign_in_again), SignInKind::SignInAgain};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const std::uint64_t limit = static_cast<std::uint64_t>(std::max<long long>(seconds, 0)) + 3600;
  if (secrets->minecraft_expires_at > limit)
    return {true, secrets->minecraft_expires_at, text("Ready for online play"), SignInKind::Ready};
  return {true, secrets->minecraft_expires_at, text("Needs refresh"), SignInKind::NeedsRefresh};
}

std::expected<void, std::string> store_account(Accounts& accounts, KeychainStore& store, const Account& account,
                                               const Secrets& secrets) {
  // The list changes only once the keychain holds the secrets.
  if (auto kept = store.set(account.uuid, secrets_json(secrets)); !kept) return kept;
  accounts.selected = account.uuid;
  auto it = std::find_if(accounts.accounts.begin(), accounts.accounts.end(),
                         [&](const Account& entry) { return entry.uuid == account.uuid; });
  if (it != accounts.accounts.end())
    *it = account;
  else
    accounts.accounts.push_back(account);
  return {};
}

std::expected<void, std::string> store_account_locked(Accounts& accounts, KeychainStore& store,
                                                      const Account& account, const Secrets& secrets) {
  auto lock = session::run_account_operation(store);
  if (!lock) return std::unexpected(lock.error());
  return store_account(accounts, store, account, secrets);
}

std::expected<void, std::string> remove_account(Accounts& accounts, KeychainStore& store, std::string_view uuid) {
  auto lock = session::run_account_operation(store);
  if (!lock) return std::unexpected(lock.error());
  if (auto deleted = store.remove(uuid); !deleted) return deleted;
  std::erase_if(accounts.accounts, [&](const Account& entry) { return entry.uuid == uuid; });
  if (accounts.selected == uuid) accounts.selected.reset();
  return {};
}

std::expected<void, std::string> select_account(Accounts& accounts, std::string_view uuid) {
  return accounts.select(uuid);
}

namespace session {

std::expected<std::optional<Secrets>, std::string> read_saved_secrets(KeychainStore& store, std::string_view uuid) {
  auto value = store.get(uuid);
  if (!value) return std::unexpected(text("Could not read the keychain. Unlock it and retry."));
  if (!*value) return std::optional<Secrets>{};
  auto secrets = parse_secrets(**value);
  if (!secrets) return std::unexpected(text(unreadable_secrets));
  return std::optional(std::move(*secrets));
}

SignInStatus saved_sign_in_status(KeychainStore& store, std::string_view uuid, Deadline deadline,
                                  const Progress& progress, Clock* clock) {
  auto failed = [](std::string message) {
    const auto kind = message == text(unreadable_secrets) ? SignInKind::SignInAgain : SignInKind::Failed;
    return SignInStatus{false, 0, std::move(message), kind};
  };
  if (progress) progress(0);
  auto lock = run_account_operation(store, deadline, clock);
  if (!lock) return failed(std::move(lock.error()));
  if (progress) progress(1);
  auto secrets = read_saved_secrets(store, uuid);
  if (!secrets) return failed(std::move(secrets.error()));
  return sign_in_status(*secrets);
}

SignInStatus read_saved_sign_in(KeychainStore& store, std::string_view uuid) {
  return saved_sign_in_status(store, uuid, std::chrono::seconds(3), {});
}

SignInStatus saved_sign_in_status_reporting(KeychainStore& store, std::string_view uuid, const Progress& progress) {
  return saved_sign_in_status(store, uuid, std::nullopt, progress);
}

}  // namespace session
}  // namespace corvane::account
