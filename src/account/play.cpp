#include "account/play.hpp"

#include <nlohmann/json.hpp>

#include "account/session_files.hpp"
#include "i18n/i18n.hpp"

namespace corvane::account {

namespace session {

namespace {

SignInStatus sign_in_again() {
  SignInStatus status;
  status.message = "Sign in again in your browser.";
  status.kind = SignInKind::SignInAgain;
  return status;
}

}  // namespace

std::expected<std::filesystem::path, SignInStatus> account_session_file(const std::filesystem::path& folder,
                                                                        const std::string& who) {
  auto accounts = load_accounts();
  if (!accounts) return std::unexpected(failed_sign_in_status(accounts.error()));
  auto account = accounts->find(who);
  if (!account) return std::unexpected(sign_in_again());
  KeychainStore& store = keychain();
  auto status = renew_saved_sign_in(*account, microsoft::oauth_base(), msa_client_id(), store, accounts_path(), {});
  if (status.kind != SignInKind::Ready) return std::unexpected(status);
  auto lock = run_account_operation(store);
  if (!lock) return std::unexpected(failed_sign_in_status(lock.error()));
  auto secrets = read_saved_secrets(store, account->uuid);
  if (!secrets) return std::unexpected(failed_sign_in_status(secrets.error()));
  if (!*secrets) return std::unexpected(sign_in_again());
  auto path = write_session_file(folder, *account, **secrets);
  if (!path) return std::unexpected(failed_sign_in_status(path.error()));
  return *path;
}

std::expected<void, std::string> join_server(const std::string& who, const std::string& server_id) {
  constexpr const char* first = "Sign in with a Minecraft account first.";
  auto accounts = load_accounts();
  if (!accounts) return std::unexpected(accounts.error());
  auto account = accounts->find(who);
  if (!account) return std::unexpected(first);
  KeychainStore& store = keychain();
  const auto endpoints = microsoft::oauth_base();
  auto status = renew_saved_sign_in(*account, endpoints, msa_client_id(), store, accounts_path(), {});
  if (status.kind != SignInKind::Ready) return std::unexpected(status.message);
  std::optional<Secrets> secrets;
  {
    auto lock = run_account_operation(store);
    if (!lock) return std::unexpected(lock.error());
    auto read = read_saved_secrets(store, account->uuid);
    if (!read) return std::unexpected(read.error());
    secrets = std::move(*read);
  }
  if (!secrets) return std::unexpected(first);
  nlohmann::ordered_json body = {
      {"accessToken", secrets->minecraft_token}, {"selectedProfile", account->uuid}, {"serverId", server_id}};
  auto answer = send_request(http_request("POST", endpoints.session_server + "/session/minecraft/join"), body,
                             "Mojang's session server");
  if (!answer) return std::unexpected(answer.error());
  if (answer->status >= 200 && answer->status <= 299) return {};
  if (answer->status == 403) return std::unexpected("Mojang could not confirm your account. Sign in again and retry.");
  return std::unexpected("Mojang's session server is not answering. Try again later.");
}

}  // namespace session

std::expected<void, std::string> check_offline_developer_command(const launch::Command& command) {
  const auto& args = command.args;
  if (std::find(args.begin(), args.end(), "--developer-single-player") == args.end()) return {};
  auto refuse = [] { return std::unexpected(std::string(i18n::translate(offline_developer_text))); };
  for (const char* name : {"CORVANE_ACCOUNT_SESSIONS", "CORVANE_SESSION_FILE"}) {
    auto value = command.env_value(name);
    if (value && !value->empty()) return refuse();
  }
  for (const auto& arg : args)
    for (std::string_view word :
         {"--server", "--quickPlayMultiplayer", "--session-file", "--session-stdin", "--dedicated", "--transfers"})
      if (arg == word || (arg.size() > word.size() && arg.compare(0, word.size(), word) == 0 && arg[word.size()] == '='))
        return refuse();
  return {};
}

void apply_hand_off(launch::Command& command, const GameHandOff& handoff) {
  if (handoff.session_file) {
    command.args.push_back("--session-file");
    command.args.push_back(handoff.session_file->string());
  }
  for (const auto& [name, value] : handoff.environment) command.set_env(name, value);
}

}  // namespace corvane::account
