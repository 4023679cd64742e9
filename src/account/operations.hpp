#pragma once

// Account operations under the account lock: keeping a signed-in account, signing one out,
// selecting one, and reading an account's saved sign-in.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_lock.hpp"
#include "account/accounts_file.hpp"
#include "account/keychain.hpp"
#include "account/secrets.hpp"

namespace corvane::account {

enum class SignInKind : std::uint8_t { Ready = 0, NeedsRefresh = 1, SignInAgain = 2, Failed = 3 };

struct SignInStatus {
  bool has_saved_sign_in = false;
  std::uint64_t expires_at = 0;  // Unix seconds; meaningful with has_saved_sign_in
  std::string message;
  SignInKind kind = SignInKind::SignInAgain;
  bool operator==(const SignInStatus&) const = default;
};

// The status of an operation that failed with `text`: "sign in again" for unreadable saved
// secrets, a plain failure otherwise.
SignInStatus failed_sign_in_status(const std::string& text);

// What saved Secrets (or none) allow at `now`.
SignInStatus sign_in_status(const std::optional<Secrets>& secrets,
                            std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Keeps the secrets in the keychain, then selects the account and puts it in the list
// (in place when it is there). Takes no lock.
std::expected<void, std::string> store_account(Accounts& accounts, KeychainStore& store, const Account& account,
                                               const Secrets& secrets);
// The same under the account lock.
std::expected<void, std::string> store_account_locked(Accounts& accounts, KeychainStore& store,
                                                      const Account& account, const Secrets& secrets);
// Under the account lock: deletes the account's secrets, then its entries and selection.
std::expected<void, std::string> remove_account(Accounts& accounts, KeychainStore& store, std::string_view uuid);
// Makes the account of that uuid the selected one.
std::expected<void, std::string> select_account(Accounts& accounts, std::string_view uuid);

namespace session {

// Called with step 0 before waiting for the account lock and 1 once it is held.
using Progress = std::function<void(unsigned step)>;

// The account's Secrets, none, or "Could not read the keychain. Unlock it and retry." /
// "Could not read the saved sign-in. Sign in again.".
std::expected<std::optional<Secrets>, std::string> read_saved_secrets(KeychainStore& store, std::string_view uuid);

SignInStatus saved_sign_in_status(KeychainStore& store, std::string_view uuid, Deadline deadline,
                                  const Progress& progress, Clock* clock = nullptr);
// With a deadline of 3 seconds and no reports (the account listings).
SignInStatus read_saved_sign_in(KeychainStore& store, std::string_view uuid);
// Without deadline (the window's account check).
SignInStatus saved_sign_in_status_reporting(KeychainStore& store, std::string_view uuid, const Progress& progress);

}  // namespace session
}  // namespace corvane::account
