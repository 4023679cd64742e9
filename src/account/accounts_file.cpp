#include "account/accounts_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "account/account_lock.hpp"
#include "backend/data_location.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/json_record.hpp"
#include "corvane/base/text.hpp"
#include "i18n/i18n.hpp"

namespace corvane::json {

template <>
struct Codec<account::Skin> {
  static std::expected<account::Skin, std::string> decode(const Json& j) {
    auto pair = json::decode<std::array<std::string, 2>>(j);
    if (!pair) return std::unexpected(pair.error());
    return account::Skin{std::move((*pair)[0]), std::move((*pair)[1])};
  }
  static OrderedJson encode(const account::Skin& skin) { return OrderedJson::array({skin.url, skin.variant}); }
};

template <>
struct RecordOf<account::Account> {
  static const Record<account::Account>& get() {
    using account::Account;
    static const auto record = Record<Account>({.name = "Account"})
                                   .required("uuid", &Account::uuid)
                                   .required("name", &Account::name)
                                   .field("skin", &Account::skin, Written::null_when_none)
                                   .field("cape", &Account::cape, Written::null_when_none);
    return record;
  }
};

template <>
struct RecordOf<account::Accounts> {
  static const Record<account::Accounts>& get() {
    using account::Accounts;
    static const auto record =
        Record<Accounts>({.name = "Accounts"})
            .required("accounts", &Accounts::accounts)
            .field("selected", &Accounts::selected, Written::null_when_none)
            // Read from older files, never written.
            .custom(
                "offline",
                [](const Json& j, Accounts& out) -> std::expected<void, std::string> {
                  auto names = json::decode<std::vector<std::string>>(j);
                  if (!names) return std::unexpected("offline: " + names.error());
                  out.offline = std::move(*names);
                  return {};
                },
                [](const Accounts&) -> std::optional<OrderedJson> { return std::nullopt; });
    return record;
  }
};

}  // namespace corvane::json

namespace corvane::account {

namespace {

// Far beyond any real list; a larger file is not an account list.
constexpr std::uint64_t max_file_bytes = 16 * 1024 * 1024;

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string uuid_form(std::string_view text) {
  std::string without;
  for (char c : text)
    if (c != '-') without += c;
  std::string out;
  icu::UnicodeString::fromUTF8(without).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// Moves a damaged file aside under a name no other file has: name.bad, name.bad.2, ...
std::expected<std::filesystem::path, std::string> keep_damaged(const std::filesystem::path& path) {
  for (int n = 1;; ++n) {
    auto kept = path;
    kept += n == 1 ? std::string(".bad") : fmt::format(".bad.{}", n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
      (void)files::sync_folder(path.parent_path());
      return kept;
    }
    if (errno != EEXIST || n >= 1000)
      return std::unexpected(fmt::format("Could not move {} aside: {}", path.string(), std::strerror(errno)));
  }
}

std::string damaged_text(const std::filesystem::path& path, const std::string& detail,
                         const std::filesystem::path& kept) {
  return i18n::format("The saved account list {path} is damaged ({detail}). It is kept as {kept}; sign in again.",
                      {{"path", path.string()}, {"detail", detail}, {"kept", kept.string()}});
}

std::string unreadable_text(const std::filesystem::path& path, const std::string& detail) {
  return i18n::format("Could not read the saved account list {path}: {detail}",
                      {{"path", path.string()}, {"detail", detail}});
}

// A read error of the file as the account code reports it; a damaged file is moved aside
// first. Called with the account lock held.
std::string report_locked(const std::filesystem::path& path, const AccountsReadError& error) {
  if (error.kind == AccountsReadError::Kind::unreadable) return unreadable_text(path, error.detail);
  auto kept = keep_damaged(path);
  if (!kept) return unreadable_text(path, fmt::format("{}; {}", error.detail, kept.error()));
  return damaged_text(path, error.detail, *kept);
}

// Deletes the cached skin and cape of each old offline name, then the folder when empty.
// Names are file names only: one that would reach another folder is skipped.
void delete_offline_skins(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const auto skins = folder / "skins";
  int dir = ::open(skins.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  for (const auto& name : names) {
    const auto lower = text::ascii_lower(name);
    if (!files::safe_component(lower)) continue;
    ::unlinkat(dir, (lower + ".png").c_str(), 0);
    ::unlinkat(dir, (lower + ".cape.png").c_str(), 0);
  }
  ::close(dir);
  ::rmdir(skins.c_str());  // fails while anything is left
}

bool owner_only(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<Account> Accounts::selected_account() const {
  if (!selected) return std::nullopt;
  for (const auto& account : accounts)
    if (account.uuid == *selected) return account;
  return std::nullopt;
}

std::optional<Account> Accounts::find(std::string_view text) const {
  const auto uuid = uuid_form(text);
  for (const auto& account : accounts)
    if (ascii_equal_ignoring_case(account.name, text) || account.uuid == uuid) return account;
  return std::nullopt;
}

std::expected<void, std::string> Accounts::select(std::string_view uuid) {
  for (const auto& account : accounts) {
    if (account.uuid == uuid) {
      selected = std::string(uuid);
      return {};
    }
  }
  return std::unexpected(std::string(i18n::translate("That account isn't signed in.")));
}

void replace_account_entry(std::vector<Account>& accounts, const Account& account) {
  for (auto& entry : accounts) {
    if (entry.uuid == account.uuid) {
      entry = account;
      return;
    }
  }
}

std::expected<Accounts, AccountsReadError> read_accounts_file(const std::filesystem::path& path) {
  auto bytes = files::read_raw(path, max_file_bytes);
  if (!bytes) {
    using Kind = files::ReadError::Kind;
    if (bytes.error().missing()) return Accounts{};
    if (bytes.error().kind == Kind::too_large)
      return std::unexpected(AccountsReadError{AccountsReadError::Kind::damaged, bytes.error().reason});
    return std::unexpected(AccountsReadError{AccountsReadError::Kind::unreadable, bytes.error().reason});
  }
  auto accounts = parse_accounts(*bytes);
  if (!accounts) return std::unexpected(AccountsReadError{AccountsReadError::Kind::damaged, accounts.error()});
  return std::move(*accounts);
}

std::expected<Accounts, std::string> parse_accounts(std::string_view text) {
  return json::RecordOf<Accounts>::get().parse_strict(text);
}

std::string accounts_text(const Accounts& accounts) { return json::RecordOf<Accounts>::get().dump(accounts) + "\n"; }

std::expected<void, std::string> write_accounts_file(const Accounts& accounts, const std::filesystem::path& path) {
  const auto folder = path.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("Could not create {}: {}", folder.string(), ec.message()));

  // What is in the file's place now is never lost: a damaged list is kept beside it, and
  // a file that cannot be read at all is not replaced.
  if (auto current = read_accounts_file(path); !current) {
    if (current.error().kind == AccountsReadError::Kind::unreadable)
      return std::unexpected(fmt::format("{}: {}; it is not replaced", path.string(), current.error().detail));
    if (auto kept = keep_damaged(path); !kept) return std::unexpected(kept.error());
  }

  files::WriteOptions options;
  options.temp_name = path.filename().string() + ".{pid}.{time}.tmp";
  options.owner_only = true;
  if (auto written = files::write_atomic(path, accounts_text(accounts), options); !written) return written;
  delete_offline_skins(folder, accounts.offline);
  return {};
}

std::filesystem::path accounts_path() { return data_location::launcher_home() / "accounts.json"; }

std::expected<Accounts, std::string> load_accounts() {
  const auto path = accounts_path();
  auto read = read_accounts_file(path);
  if (read) return std::move(*read);
  if (read.error().kind == AccountsReadError::Kind::unreadable) return std::unexpected(unreadable_text(path, read.error().detail));
  // Moving the damaged file aside takes the lock, so a writer that replaced it meanwhile
  // is not undone.
  auto lock = session::run_account_operation(keychain());
  if (!lock) return std::unexpected(unreadable_text(path, fmt::format("{}; {}", read.error().detail, lock.error())));
  read = read_accounts_file(path);
  if (read) return std::move(*read);
  return std::unexpected(report_locked(path, read.error()));
}

std::expected<void, std::string> save_accounts(const Accounts& accounts) {
  auto lock = session::run_account_operation(keychain());
  if (!lock) return std::unexpected(lock.error());
  return write_accounts_file(accounts, accounts_path());
}

std::expected<void, std::string> save_accounts_merged(const Accounts& mine) {
  auto lock = session::run_account_operation(keychain());
  if (!lock) return std::unexpected(lock.error());
  const auto path = accounts_path();
  // The bytes as read, to leave a file alone that the merge would write back unchanged.
  std::optional<std::string> before;
  auto theirs = [&]() -> std::expected<Accounts, AccountsReadError> {
    auto bytes = files::read_raw(path, max_file_bytes);
    if (!bytes) return read_accounts_file(path);
    auto parsed = parse_accounts(*bytes);
    if (!parsed) return std::unexpected(AccountsReadError{AccountsReadError::Kind::damaged, parsed.error()});
    before = std::move(*bytes);
    return std::move(*parsed);
  }();
  // Never an empty list in place of one that could not be read.
  if (!theirs) return std::unexpected(report_locked(path, theirs.error()));
  for (const auto& account : mine.accounts) replace_account_entry(theirs->accounts, account);
  auto names = [&](const std::optional<std::string>& uuid) {
    return uuid && std::any_of(theirs->accounts.begin(), theirs->accounts.end(),
                               [&](const Account& a) { return a.uuid == *uuid; });
  };
  if (!names(theirs->selected)) theirs->selected = names(mine.selected) ? mine.selected : std::nullopt;
  // Every play saves the list: a rewrite with the same bytes would cost two fsyncs for nothing.
  // A file that others may read is still rewritten, so it becomes the owner's alone.
  if (before && *before == accounts_text(*theirs) && owner_only(path)) return {};
  return write_accounts_file(*theirs, path);
}

}  // namespace corvane::account
