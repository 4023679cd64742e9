// Bodies to come; the interfaces are settled.
#include "account/account.hpp"

#include <utility>

namespace corvane::account {

namespace {
std::unexpected<std::string> todo() { return std::unexpected(std::string("Not built yet.")); }
}  // namespace

bool OperationLock::lock() { mutex_.lock(); return true; }
OperationLock::Taken OperationLock::try_lock() { return mutex_.try_lock() ? Taken::taken : Taken::busy; }
void OperationLock::unlock() { mutex_.unlock(); }
bool OperationLock::held_here() const { return false; }

std::filesystem::path account_lock_file() { return {}; }
MemoryKeychain::MemoryKeychain(std::function<std::optional<std::filesystem::path>()> lock_file)
    : lock_file_(std::move(lock_file)) {}
KeychainValue MemoryKeychain::get(std::string_view) { return todo(); }
KeychainDone MemoryKeychain::set(std::string_view, std::string_view) { return todo(); }
KeychainDone MemoryKeychain::remove(std::string_view) { return todo(); }
std::optional<std::filesystem::path> MemoryKeychain::lock_file() const { return std::nullopt; }
std::shared_ptr<CredentialStore> secret_service_credentials() { return nullptr; }
std::vector<std::string_view> slice_value(std::string_view value) { return {value}; }
std::string slice_user(std::string_view key, std::size_t) { return std::string(key); }
SystemKeychain::SystemKeychain(std::shared_ptr<CredentialStore> credentials) : credentials_(std::move(credentials)) {}
OperationLock& SystemKeychain::operation_lock() { static OperationLock lock; return lock; }
KeychainValue SystemKeychain::get_sliced(std::string_view) { return todo(); }
KeychainDone SystemKeychain::set_sliced(std::string_view, std::string_view) { return todo(); }
KeychainDone SystemKeychain::delete_sliced(std::string_view) { return todo(); }
TimedKeychain::TimedKeychain(std::shared_ptr<KeychainStore> inner, std::chrono::steady_clock::duration timeout)
    : inner_(std::move(inner)), timeout_(timeout), abandoned_(std::make_shared<std::atomic<unsigned>>(0)) {}
KeychainValue TimedKeychain::get(std::string_view) { return todo(); }
KeychainDone TimedKeychain::set(std::string_view, std::string_view) { return todo(); }
KeychainDone TimedKeychain::remove(std::string_view) { return todo(); }
KeychainStore& keychain() { static MemoryKeychain store; return store; }
std::expected<std::shared_ptr<KeychainStore>, std::string> open_system_keychain() { return todo(); }
std::optional<std::string> keychain_warning() { return std::nullopt; }
std::string keychain_timeout_text(std::chrono::steady_clock::duration) { return {}; }

std::string secrets_json(const Secrets&) { return {}; }
std::expected<Secrets, std::string> parse_secrets(std::string_view) { return todo(); }
std::optional<Secrets> read_secrets(KeychainStore&, std::string_view) { return std::nullopt; }

std::optional<Account> Accounts::selected_account() const { return std::nullopt; }
std::optional<Account> Accounts::find(std::string_view) const { return std::nullopt; }
std::expected<void, std::string> Accounts::select(std::string_view) { return todo(); }
std::expected<Accounts, AccountsReadError> read_accounts_file(const std::filesystem::path&) { return Accounts{}; }
std::string accounts_text(const Accounts&) { return {}; }
std::expected<void, std::string> write_accounts_file(const Accounts&, const std::filesystem::path&) { return todo(); }
std::filesystem::path accounts_path() { return {}; }
std::expected<Accounts, std::string> load_accounts() { return Accounts{}; }
std::expected<void, std::string> save_accounts(const Accounts&) { return todo(); }
std::expected<void, std::string> save_accounts_merged(const Accounts&) { return todo(); }
void replace_account_entry(std::vector<Account>&, const Account&) {}

AccountLock::AccountLock(OperationLock* lock, platform::FileLock file, int exceptions)
    : lock_(lock), file_(std::move(file)), exceptions_(exceptions) {}
AccountLock::AccountLock(AccountLock&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)), file_(std::move(other.file_)), exceptions_(other.exceptions_) {}
AccountLock::~AccountLock() = default;

SignInStatus sign_in_status(const std::optional<Secrets>&, std::chrono::system_clock::time_point) { return {}; }
std::expected<void, std::string> store_account(Accounts&, KeychainStore&, const Account&, const Secrets&) { return todo(); }
std::expected<void, std::string> store_account_locked(Accounts&, KeychainStore&, const Account&, const Secrets&) {
  return todo();
}
std::expected<void, std::string> remove_account(Accounts&, KeychainStore&, std::string_view) { return todo(); }
std::expected<void, std::string> select_account(Accounts&, std::string_view) { return todo(); }

namespace session {
std::expected<AccountLock, std::string> run_account_operation(KeychainStore&, Deadline, Clock*) { return todo(); }
std::expected<std::optional<AccountLock>, std::string> try_take_operation_lock(KeychainStore&) { return todo(); }
std::expected<std::optional<Secrets>, std::string> read_saved_secrets(KeychainStore&, std::string_view) { return todo(); }
SignInStatus saved_sign_in_status(KeychainStore&, std::string_view, Deadline, const Progress&, Clock*) { return {}; }
SignInStatus read_saved_sign_in(KeychainStore&, std::string_view) { return {}; }
SignInStatus saved_sign_in_status_reporting(KeychainStore&, std::string_view, const Progress&) { return {}; }
}  // namespace session

}  // namespace corvane::account
