#include "account/worker.hpp"

#include "corvane/base/thread.hpp"

namespace corvane::account {

namespace session {

namespace {

void report(const account::Progress& progress, std::uint8_t step) {
  if (progress) progress(step);
}

}  // namespace

SignInStatus renew_saved_sign_in(const Account& account, const microsoft::Endpoints& endpoints,
                                 const std::optional<std::string>& client_id, KeychainStore& store,
                                 const std::filesystem::path& accounts_path, const account::Progress& progress) {
  report(progress, step_waiting);
  auto lock = run_account_operation(store);
  if (!lock) return failed_sign_in_status(lock.error());
  report(progress, step_keychain);
  auto saved = read_saved_secrets(store, account.uuid);
  if (!saved) return failed_sign_in_status(saved.error());
  if (!*saved) {
    SignInStatus status;
    status.message = "Sign in again in your browser.";
    status.kind = SignInKind::SignInAgain;
    return status;
  }
  Secrets secrets = std::move(**saved);
  const std::string before = secrets_json(secrets);
  auto outcome = renew_session(endpoints, client_id, account.uuid, secrets, true, progress);
  SignInStatus status;
  if (auto* renewed = std::get_if<RenewedWithProfile>(&outcome)) {
    // The list is only touched when the profile shows something new for an entry it still has.
    if (auto file = read_accounts_file(accounts_path)) {
      Account fresh = account_of(renewed->profile);
      for (const auto& entry : file->accounts) {
        if (entry.uuid != account.uuid) continue;
        if (entry.name != fresh.name || entry.skin != fresh.skin || entry.cape != fresh.cape) {
          replace_account_entry(file->accounts, fresh);
          (void)write_accounts_file(*file, accounts_path);
        }
        break;
      }
    }
    status = sign_in_status(secrets);
  } else if (std::holds_alternative<RenewedNoProfile>(outcome)) {
    status = sign_in_status(secrets);
  } else {
    auto now = sign_in_status(secrets);
    status.has_saved_sign_in = now.has_saved_sign_in;
    status.expires_at = now.expires_at;
    status.message = std::get<RenewFailed>(outcome).message;
    status.kind = secrets.sign_in_required ? SignInKind::SignInAgain : SignInKind::Failed;
  }
  const std::string after = secrets_json(secrets);
  if (after != before) {
    report(progress, step_saving);
    if (auto written = store.set(account.uuid, after); !written) {
      status.message = "The renewed sign-in could not be saved in the keychain. Unlock it and retry.";
      status.kind = SignInKind::Failed;
    }
  }
  return status;
}

std::expected<SignInStatus, std::string> refresh_account(const std::string& who, const account::Progress& progress) {
  auto accounts = load_accounts();
  if (!accounts) return std::unexpected(accounts.error());
  auto account = accounts->find(who);
  if (!account) return std::unexpected("That account isn't signed in.");
  return renew_saved_sign_in(*account, microsoft::oauth_base(), msa_client_id(), keychain(), accounts_path(),
                             progress);
}

std::expected<SignInStatus, std::string> refresh_account_printing(const std::string& who) {
  return refresh_account(who, {});
}

}  // namespace session

void set_sign_in_progress(WorkerState& state, SignInProgress value) {
  std::lock_guard lock(state.mutex);
  if (auto* shown = std::get_if<SignInProgress::CodeShown>(&value.value)) state.shown_code = shown->code;
  state.progress = std::move(value);
}

account::Progress progress_step_reporter(const std::shared_ptr<WorkerState>& state) {
  return [state](std::uint8_t step) { set_sign_in_progress(*state, {SignInProgress::Step{step}}); };
}

CancelCheck cancel_requested(const std::shared_ptr<WorkerState>& state) {
  return [state] { return state->cancel.load(); };
}

SignInProgress sign_in_progress(const AccountWorker& worker) {
  std::lock_guard lock(worker.state()->mutex);
  return worker.state()->progress;
}

std::optional<DeviceCode> shown_code(const AccountWorker& worker) {
  std::lock_guard lock(worker.state()->mutex);
  return worker.state()->shown_code;
}

void run_account_worker(const std::optional<Account>& account, const std::shared_ptr<WorkerState>& state) {
  auto fail = [&](std::string text) { set_sign_in_progress(*state, {SignInProgress::Failed{std::move(text)}}); };
  set_sign_in_progress(*state, {SignInProgress::AskingMicrosoft{}});
  auto client_id = msa_client_id();
  if (!client_id) return fail(no_client_id_text);
  const auto endpoints = microsoft::oauth_base();
  auto code = request_device_code(endpoints.microsoft, *client_id);
  if (!code) return fail(code.error());
  set_sign_in_progress(*state, {SignInProgress::CodeShown{*code}});
  auto tokens = poll_device_code(endpoints.microsoft, *client_id, *code, cancel_requested(state));
  if (!tokens) return fail(tokens.error());
  auto progress = progress_step_reporter(state);
  auto signed_in = finish_sign_in(endpoints, *tokens, progress);
  if (!signed_in) return fail(signed_in.error());

  KeychainStore& store = keychain();
  auto lock = session::run_account_operation(store);
  if (!lock) return fail(lock.error());
  auto accounts = load_accounts();
  if (!accounts) return fail(accounts.error());
  if (auto stored = store_new_sign_in(*accounts, store, account, *signed_in, cancel_requested(state), progress);
      !stored)
    return fail(stored.error());
  if (auto saved = save_accounts(*accounts); !saved) return fail(saved.error());
  set_sign_in_progress(*state, {SignInProgress::Done{account_of(signed_in->profile)}});
}

namespace {

std::expected<AccountWorker, std::string> spawn(std::optional<Account> account) {
  auto state = std::make_shared<WorkerState>();
  auto thread = spawn_thread("account worker", 1u << 20,
                             [account = std::move(account), state] { run_account_worker(account, state); });
  if (!thread) return std::unexpected("Could not start the sign-in: " + thread.error());
  return AccountWorker(state);
}

}  // namespace

std::expected<AccountWorker, std::string> spawn_default_account_worker() { return spawn(std::nullopt); }
std::expected<AccountWorker, std::string> spawn_worker_for(const Account& account) { return spawn(account); }

}  // namespace corvane::account
