#include "account/session_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "account/clock.hpp"
#include "backend/data_location.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/base/thread.hpp"

namespace corvane::account {

namespace fs = std::filesystem;

namespace {

constexpr auto max_age = std::chrono::seconds(120);
constexpr const char* skipped_text = "Sign in again in the launcher.";

// A listed file and the shared lock that tells every launcher's folder clean-up to leave it.
struct Listed {
  fs::path path;
  int fd = -1;
};

struct Register {
  std::mutex mutex;
  std::vector<Listed> files;
  std::atomic<int> starts{0};
};

Register& file_register() {
  static Register r;
  return r;
}

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// True when the file's modification time is more than 120 s before `now`, or cannot be read.
bool expired(const fs::path& path, std::chrono::system_clock::time_point now) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;
  auto modified = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                        std::chrono::nanoseconds(st.st_mtim.tv_nsec));
  return now - modified > max_age;
}

// Deletes the entry unless a running start of some launcher holds it; a file whose lock cannot
// be asked is left alone.
void remove_unheld(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) ::unlink(path.c_str());  // a link never is one of ours
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  ::close(fd);
}

std::string random_name() {
  unsigned char bytes[12];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    auto n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string name = "session-";
  for (unsigned char b : bytes) name += fmt::format("{:02x}", b);
  return name + ".json";
}

void sweep_once(std::chrono::system_clock::time_point now) {
  auto& r = file_register();
  std::lock_guard lock(r.mutex);
  if (r.starts.load() > 0) return;
  std::erase_if(r.files, [&](Listed& file) {
    if (!expired(file.path, now)) return false;
    ::unlink(file.path.c_str());
    ::close(file.fd);
    return true;
  });
}

}  // namespace

fs::path sessions_folder(const fs::path& game_home) { return game_home / "sessions"; }

std::expected<fs::path, std::string> write_session_file(const fs::path& folder, const Account& account,
                                                        const Secrets& secrets) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected(fmt::format("{}: not a folder", folder.string()));
  // Only this user may list or open the tokens' files.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(fmt::format("{}: {}", folder.string(), error_text(errno)));

  const auto now = std::chrono::system_clock::now();
  // A listing that fails part-way only leaves old files for the next write.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (expired(it->path(), now)) remove_unheld(it->path());

  fs::path path;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    path = folder / random_name();
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return std::unexpected(fmt::format("{}: {}", path.string(), error_text(errno)));
  nlohmann::ordered_json body = {{"name", account.name},
                                 {"uuid", account.uuid},
                                 {"access_token", secrets.minecraft_token},
                                 {"user_type", "msa"},
                                 {"xuid", secrets.xuid ? nlohmann::ordered_json(*secrets.xuid) : nullptr}};
  const std::string text = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::size_t written = 0;
  while (written < text.size()) {
    auto n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(path.c_str());
      return std::unexpected(fmt::format("{}: {}", path.string(), error_text(error)));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(path.c_str());
    return std::unexpected(fmt::format("{}: {}", path.string(), error_text(error)));
  }
  return path;
}

std::expected<fs::path, std::string> register_session_file(const fs::path& folder, const Account& account,
                                                           const Secrets& secrets) {
  auto path = write_session_file(folder, account, secrets);
  if (!path) return path;
  int fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) ::flock(fd, LOCK_SH);
  auto& r = file_register();
  bool start_thread = false;
  {
    std::lock_guard lock(r.mutex);
    start_thread = r.files.empty();
    r.files.push_back({*path, fd});
  }
  if (start_thread) {
    // Without the thread the files still go when the command ends or the next write sweeps.
    auto thread = spawn_thread("Session files", 256 * 1024, [] { sweep_session_files(); });
    (void)thread;
  }
  return path;
}

void delete_session_files() {
  std::vector<Listed> files;
  {
    auto& r = file_register();
    std::lock_guard lock(r.mutex);
    files.swap(r.files);
  }
  for (auto& file : files) {
    ::unlink(file.path.c_str());
    if (file.fd >= 0) ::close(file.fd);
  }
}

void delete_session_file(const fs::path& path) {
  auto& r = file_register();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.files, [&](Listed& file) {
    if (file.path != path) return false;
    ::unlink(file.path.c_str());
    if (file.fd >= 0) ::close(file.fd);
    return true;
  });
}

SessionStartGuard::SessionStartGuard() { ++file_register().starts; }
SessionStartGuard::~SessionStartGuard() { --file_register().starts; }

void sweep_session_files() {
  auto& r = file_register();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    sweep_once(std::chrono::system_clock::now());
    std::lock_guard lock(r.mutex);
    if (r.files.empty()) return;
  }
}

std::vector<fs::path> listed_session_files() {
  auto& r = file_register();
  std::lock_guard lock(r.mutex);
  std::vector<fs::path> out;
  for (const auto& file : r.files) out.push_back(file.path);
  return out;
}

std::map<std::string, std::string> splitscreen_sessions(const fs::path& game_home, Accounts& accounts,
                                                        const std::optional<std::string>& playing_uuid) {
  auto extras = files::read(game_home / "corvane-extras.txt", 1u << 20);
  if (!extras) return {};
  bool on = false;
  for (auto line : text::split(*extras, '\n'))
    if (text::trim(line) == "splitscreen:true") on = true;
  if (!on) return {};

  const auto endpoints = microsoft::oauth_base();
  const auto client_id = msa_client_id();
  KeychainStore& store = keychain();
  const fs::path folder = sessions_folder(game_home);
  Clock& clock = account_clock();
  const auto deadline = clock.now() + std::chrono::seconds(10);
  const auto saved_selection = accounts.selected;
  if (playing_uuid) accounts.selected = *playing_uuid;

  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  const auto others = accounts.accounts;
  for (const auto& account : others) {
    if (playing_uuid && account.uuid == *playing_uuid) continue;
    nlohmann::ordered_json entry = {{"name", account.name}, {"uuid", account.uuid}};
    auto remaining = deadline - clock.now();
    auto lock = session::run_account_operation(store, std::max<Clock::Duration>(remaining, Clock::Duration::zero()));
    auto stored = read_secrets(store, account.uuid);
    std::optional<Secrets> session;
    Account shown = account;
    if (stored) {
      const bool usable = !stored->sign_in_required;
      auto valid_for = [&](std::uint64_t seconds) { return unix_after(seconds) < stored->minecraft_expires_at; };
      if (usable && valid_for(3600)) {
        session = stored;
      } else if (!lock || clock.now() >= deadline) {
        if (usable && valid_for(60)) session = stored;
      } else {
        Secrets renewed = *stored;
        auto outcome = renew_session(endpoints, client_id, account.uuid, renewed, false, {});
        if (auto* done = std::get_if<RenewedWithProfile>(&outcome)) {
          session = renewed;
          shown = account_of(done->profile);
          replace_account_entry(accounts.accounts, shown);
        } else if (auto* failed = std::get_if<RenewFailed>(&outcome)) {
          std::string line = fmt::format("{}'s session for splitscreen: {}\n", account.name, failed->message);
          std::fwrite(line.data(), 1, line.size(), stderr);
          if (usable && valid_for(60)) session = stored;
        }
        if (lock && renewed != *stored) (void)store.set(account.uuid, secrets_json(renewed));
      }
    }
    if (session) {
      entry["name"] = shown.name;
      if (auto path = register_session_file(folder, shown, *session))
        entry["file"] = path->string();
      else
        entry["skipped"] = skipped_text;
    } else {
      entry["skipped"] = skipped_text;
    }
    entries.push_back(std::move(entry));
  }
  accounts.selected = saved_selection;
  if (entries.empty()) return {};
  return {{"CORVANE_ACCOUNT_SESSIONS", entries.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)}};
}

GameHandOff hand_off_session(const fs::path& game_home, const FoundSession& found,
                             std::map<std::string, std::string> splitscreen) {
  GameHandOff handoff;
  handoff.environment = std::move(splitscreen);
  handoff.reason = found.selected_failure;
  if (found.selected) {
    auto path = register_session_file(sessions_folder(game_home), found.selected->account, found.selected->secrets);
    if (path)
      handoff.session_file = *path;
    else
      handoff.reason = path.error();
  }
  return handoff;
}

namespace {

void save_merged_or_say(const Accounts& accounts) {
  if (auto saved = save_accounts_merged(accounts); !saved) {
    std::string line = "Corvane: the accounts are not saved: " + saved.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

std::expected<GameHandOff, std::optional<std::string>> play_hand_off(const fs::path& game_home, Accounts& accounts,
                                                                     bool named) {
  auto found = selected_session(microsoft::oauth_base(), msa_client_id(), keychain(), accounts);
  if (named) save_merged_or_say(accounts);
  if (!found) return std::unexpected(found.error());
  if (named && !found->selected)
    return std::unexpected(found->selected_failure ? *found->selected_failure : std::string(missing_sign_in_text));
  std::optional<std::string> playing;
  if (found->selected) playing = found->selected->account.uuid;
  auto splitscreen = splitscreen_sessions(game_home, accounts, playing);
  save_merged_or_say(accounts);
  return hand_off_session(game_home, *found, std::move(splitscreen));
}

}  // namespace

std::expected<GameHandOff, std::optional<std::string>> session_for_play(const fs::path& game_home) {
  auto accounts = load_accounts();
  if (!accounts) return std::unexpected(accounts.error());
  return play_hand_off(game_home, *accounts, false);
}

std::expected<GameHandOff, std::optional<std::string>> session_for_play_as(const fs::path& game_home,
                                                                           const std::string& who) {
  auto accounts = load_accounts();
  if (!accounts) return std::unexpected(accounts.error());
  auto account = accounts->find(who);
  if (!account) return std::unexpected(std::string("That account isn't signed in."));
  if (auto selected = accounts->select(account->uuid); !selected) return std::unexpected(selected.error());
  return play_hand_off(game_home, *accounts, true);
}

}  // namespace corvane::account
