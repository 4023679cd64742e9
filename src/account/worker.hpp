#pragma once

// Forced renewal of a saved sign-in, and the account worker: a thread that signs an account in
// with a device code while the window or the command line follows its progress.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "account/session.hpp"

namespace corvane::account {

namespace session {

// Renews the account's saved sign-in now, even when its token is fresh, under the account lock;
// a changed name, skin or cape is written into the accounts file at `accounts_path`.
SignInStatus renew_saved_sign_in(const Account& account, const microsoft::Endpoints& endpoints,
                                 const std::optional<std::string>& client_id, KeychainStore& store,
                                 const std::filesystem::path& accounts_path, const account::Progress& progress);
// The account named by its name or uuid; "That account isn't signed in." when none is.
std::expected<SignInStatus, std::string> refresh_account(const std::string& who, const account::Progress& progress);
std::expected<SignInStatus, std::string> refresh_account_printing(const std::string& who);

}  // namespace session

inline std::expected<SignInStatus, std::string> refresh_session(const std::string& who) {
  return session::refresh_account_printing(who);
}

// The progress cell and cancel flag a worker shares with its handle.
struct WorkerState {
  std::mutex mutex;
  SignInProgress progress{SignInProgress::AskingMicrosoft{}};
  // The code once shown, kept after the progress moved on, so a follower that looked late
  // still learns it.
  std::optional<DeviceCode> shown_code;
  std::atomic<bool> cancel{false};
};

// Dropping the handle neither stops nor joins the thread.
class AccountWorker {
 public:
  explicit AccountWorker(std::shared_ptr<WorkerState> state) : state_(std::move(state)) {}
  void cancel() { state_->cancel = true; }
  const std::shared_ptr<WorkerState>& state() const { return state_; }

 private:
  std::shared_ptr<WorkerState> state_;
};

// Signs a new account in (no account) or the given one again.
std::expected<AccountWorker, std::string> spawn_default_account_worker();
std::expected<AccountWorker, std::string> spawn_worker_for(const Account& account);
SignInProgress sign_in_progress(const AccountWorker& worker);
std::optional<DeviceCode> shown_code(const AccountWorker& worker);

// The worker's hooks: replace the progress value, report a step, ask the cancel flag.
void set_sign_in_progress(WorkerState& state, SignInProgress value);
account::Progress progress_step_reporter(const std::shared_ptr<WorkerState>& state);
CancelCheck cancel_requested(const std::shared_ptr<WorkerState>& state);

// The worker's body: device code, chain, storing under the account lock, accounts.json.
void run_account_worker(const std::optional<Account>& account, const std::shared_ptr<WorkerState>& state);

}  // namespace corvane::account
