#include "cli/account_commands.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "account/play.hpp"
#include "account/session_files.hpp"
#include "account/worker.hpp"
#include "backend/data_location.hpp"
#include "cli/cli_json.hpp"
#include "cli/output.hpp"

namespace corvane::cli {

namespace {

using account::SignInKind;
using account::SignInStatus;

std::string label(SignInKind kind) {
  switch (kind) {
    case SignInKind::Ready: return "Ready for online play";
    case SignInKind::NeedsRefresh: return "Needs refresh";
    case SignInKind::SignInAgain: return "Sign in again";
    case SignInKind::Failed: return "Could not check sign-in";
  }
  return "Could not check sign-in";
}

std::string not_found(const std::string& who) {
  return fmt::format("No signed-in account {}. See `corvane-launcher account`.", who);
}

CommandResult run_list(const account::Accounts& accounts, bool json) {
  auto& store = account::keychain();
  if (json) {
    std::vector<cli_json::AccountEntry> entries;
    for (const auto& entry : accounts.accounts)
      entries.push_back({entry.name, entry.uuid, accounts.selected && *accounts.selected == entry.uuid,
                         account::session::read_saved_sign_in(store, entry.uuid)});
    cli_json::Value document;
    document["accounts"] = cli_json::accounts_json(entries);
    document["sign_in_configured"] = account::msa_client_id().has_value();
    document["owner"] = account::account_for_play(accounts, store);
    print_json(std::move(document));
    return CommandResult::success();
  }
  if (accounts.accounts.empty()) {
    print_text("No Microsoft account signed in. Play needs one: corvane-launcher account sign-in\n");
    return CommandResult::success();
  }
  std::string text;
  for (const auto& entry : accounts.accounts) {
    auto status = account::session::read_saved_sign_in(store, entry.uuid);
    const bool selected = accounts.selected && *accounts.selected == entry.uuid;
    text += fmt::format("{} {}  {}  {}{}\n", selected ? "*" : " ", entry.name, entry.uuid, label(status.kind),
                        status.kind == SignInKind::Failed ? ": " + status.message : std::string());
  }
  print_text(text);
  return CommandResult::success();
}

CommandResult run_sign_in_new() {
  auto client_id = account::msa_client_id();
  if (!client_id) return CommandResult::fail(account::no_client_id_text);
  const auto endpoints = microsoft::oauth_base();
  auto code = account::request_device_code(endpoints.microsoft, *client_id);
  if (!code) return CommandResult::fail(code.error());
  print_error_line(fmt::format("To sign in, open {} in a browser and enter the code {}", code->verification_uri,
                               code->user_code));
  auto tokens = account::poll_device_code(endpoints.microsoft, *client_id, *code, [] { return false; });
  if (!tokens) return CommandResult::fail(tokens.error());
  auto signed_in = account::complete_sign_in(endpoints, *tokens);
  if (!signed_in) return CommandResult::fail(signed_in.error());
  auto& store = account::keychain();
  {
    // The list is read again under the lock: the sign-in took minutes, and another launcher
    // may have changed it meanwhile.
    auto lock = account::session::run_account_operation(store);
    if (!lock) return CommandResult::fail(lock.error());
    auto accounts = account::load_accounts();
    if (!accounts) return CommandResult::fail(accounts.error());
    auto entry = account::account_of(signed_in->profile);
    if (auto stored = account::store_account(*accounts, store, entry, signed_in->secrets); !stored)
      return CommandResult::fail(stored.error());
    if (auto saved = account::save_accounts(*accounts); !saved) return CommandResult::fail(saved.error());
  }
  print_line(fmt::format("Signed in as {}.", signed_in->profile.name));
  if (auto warning = account::keychain_warning()) print_error_line(*warning);
  return CommandResult::success();
}

CommandResult run_sign_in_again(const account::Accounts& accounts, const std::string& who, bool json) {
  auto target = accounts.find(who);
  if (!target) return CommandResult::fail(not_found(who));
  auto worker = account::spawn_worker_for(*target);
  if (!worker) return CommandResult::fail(worker.error());
  bool shown = false;
  for (;;) {
    auto progress = account::sign_in_progress(*worker);
    if (auto code = account::shown_code(*worker); code && !shown) {
      shown = true;
      if (json)
        print_json({{"link", code->verification_uri}, {"code", code->user_code}});
      else
        print_error_line(fmt::format("To sign {} in again, open {} in a browser and enter the code {}", target->name,
                                     code->verification_uri, code->user_code));
    }
    if (auto* failed = std::get_if<account::SignInProgress::Failed>(&progress.value)) {
      return CommandResult::fail(failed->message);
    } else if (auto* done = std::get_if<account::SignInProgress::Done>(&progress.value)) {
      if (json)
        print_json({{"signed_in", done->account.uuid}});
      else
        print_line(fmt::format("Signed in as {} again.", done->account.name));
      return CommandResult::success();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

CommandResult run_refresh(const std::string& who, bool json) {
  auto status = account::refresh_session(who);
  if (!status) return CommandResult::fail(status.error());
  if (json) {
    print_json(cli_json::account_status_json(*status));
    return CommandResult::success();
  }
  if (status->kind != SignInKind::Ready)
    return CommandResult::fail(fmt::format("{}: {}", label(status->kind), status->message));
  print_line(fmt::format("{}: {}", label(status->kind), status->message));
  return CommandResult::success();
}

CommandResult run_session(const std::string& who, bool json) {
  auto file = account::session::account_session_file(account::sessions_folder(data_location::game_home()), who);
  if (!file) {
    if (!json) return CommandResult::fail(file.error().message);
    cli_json::Value document;
    document["authentication"] = cli_json::account_status_json(file.error());
    print_json(std::move(document));
    return CommandResult::success();
  }
  if (json) {
    auto path = cli_json::path_json(*file);
    if (!path) return CommandResult::fail(path.error());
    cli_json::Value document;
    document["session_file"] = std::move(*path);
    print_json(std::move(document));
  } else {
    print_line(file->string());
  }
  return CommandResult::success();
}

// Runs a change of the list under the account lock, on the file as it is now.
template <class Change>
CommandResult change_list(const std::string& who, Change change) {
  auto& store = account::keychain();
  auto lock = account::session::run_account_operation(store);
  if (!lock) return CommandResult::fail(lock.error());
  auto accounts = account::load_accounts();
  if (!accounts) return CommandResult::fail(accounts.error());
  auto target = accounts->find(who);
  if (!target) return CommandResult::fail(not_found(who));
  if (auto changed = change(*accounts, store, *target); !changed) return CommandResult::fail(changed.error());
  if (auto saved = account::save_accounts(*accounts); !saved) return CommandResult::fail(saved.error());
  return CommandResult::success();
}

}  // namespace

CommandResult run_account(const CliCommand::Account& command, bool json) {
  auto accounts = account::load_accounts();
  if (!accounts) return CommandResult::fail(accounts.error());
  if (!command.command) return run_list(*accounts, json);
  const auto& value = command.command->value;
  using A = AccountCommand;
  if (std::holds_alternative<A::List>(value)) return run_list(*accounts, json);
  if (auto* c = std::get_if<A::SignIn>(&value)) return c->target ? run_sign_in_again(*accounts, *c->target, json)
                                                                 : run_sign_in_new();
  if (auto* c = std::get_if<A::Refresh>(&value)) return run_refresh(c->who, json);
  if (auto* c = std::get_if<A::Session>(&value)) return run_session(c->who, json);
  if (auto* c = std::get_if<A::SignOut>(&value)) {
    std::string name;
    auto result = change_list(c->who, [&](account::Accounts& list, account::KeychainStore& store,
                                          const account::Account& target) {
      name = target.name;
      return account::remove_account(list, store, target.uuid);
    });
    if (result.ok()) print_line(fmt::format("Signed out {}.", name));
    return result;
  }
  const auto& select = std::get<A::Select>(value);
  std::string name;
  auto result = change_list(select.who, [&](account::Accounts& list, account::KeychainStore&,
                                            const account::Account& target) {
    name = target.name;
    return account::select_account(list, target.uuid);
  });
  if (result.ok()) print_line(fmt::format("The game plays as {}.", name));
  return result;
}

}  // namespace corvane::cli
