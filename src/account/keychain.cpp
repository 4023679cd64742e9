#include "account/keychain.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "backend/data_location.hpp"
#include "corvane/base/thread.hpp"
#include "corvane/platform/secret_service.hpp"
#include "i18n/i18n.hpp"

namespace corvane::account {

bool OperationLock::lock() {
  if (held_here()) {
    ++depth_;
    return true;
  }
  mutex_.lock();
  if (poisoned_) {
    mutex_.unlock();
    return false;
  }
  owner_ = std::this_thread::get_id();
  depth_ = 1;
  return true;
}

OperationLock::Taken OperationLock::try_lock() {
  if (held_here()) {
    ++depth_;
    return Taken::taken;
  }
  if (!mutex_.try_lock()) return Taken::busy;
  if (poisoned_) {
    mutex_.unlock();
    return Taken::poisoned;
  }
  owner_ = std::this_thread::get_id();
  depth_ = 1;
  return Taken::taken;
}

void OperationLock::unlock() {
  if (--depth_ > 0) return;
  owner_ = std::thread::id{};
  mutex_.unlock();
}

bool OperationLock::held_here() const { return owner_.load() == std::this_thread::get_id(); }

std::filesystem::path account_lock_file() { return data_location::launcher_home() / "account-session.lock"; }

// ---- MemoryKeychain

MemoryKeychain::MemoryKeychain(std::function<std::optional<std::filesystem::path>()> lock_file)
    : lock_file_(std::move(lock_file)) {}

KeychainValue MemoryKeychain::get(std::string_view key) {
  std::lock_guard guard(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::optional<std::string>{};
  return it->second;
}

KeychainDone MemoryKeychain::set(std::string_view key, std::string_view value) {
  std::lock_guard guard(mutex_);
  values_.insert_or_assign(std::string(key), std::string(value));
  return {};
}

KeychainDone MemoryKeychain::remove(std::string_view key) {
  std::lock_guard guard(mutex_);
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  return {};
}

std::optional<std::filesystem::path> MemoryKeychain::lock_file() const {
  if (!lock_file_) return std::nullopt;
  return lock_file_();
}

// ---- The Secret Service as single credentials

namespace {

std::string failure_text(const platform::secret_service::Failure& failure) {
  using Kind = platform::secret_service::Failure::Kind;
  switch (failure.kind) {
    case Kind::unreachable: return "Couldn't access platform secure storage: " + failure.description;
    case Kind::not_utf8: return "Data is not UTF-8 encoded";
    case Kind::failed: break;
  }
  return "Platform secure storage failure: " + failure.description;
}

class SecretServiceCredentials final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, std::string> read_entry(std::string_view user) override {
    auto out = platform::secret_service::read(keychain_service, user);
    if (!out) return std::unexpected(failure_text(out.error()));
    return std::move(*out);
  }
  std::expected<void, std::string> write_entry(std::string_view user, std::string_view text) override {
    // The label is what keyring managers show; the user name is an account's uuid, not a secret.
    auto out = platform::secret_service::write(keychain_service, user, fmt::format("Corvane Launcher ({})", user), text);
    if (!out) return std::unexpected(failure_text(out.error()));
    return {};
  }
  std::expected<bool, std::string> delete_entry(std::string_view user) override {
    auto out = platform::secret_service::remove(keychain_service, user);
    if (!out) return std::unexpected(failure_text(out.error()));
    return *out;
  }
};

}  // namespace

std::shared_ptr<CredentialStore> secret_service_credentials() { return std::make_shared<SecretServiceCredentials>(); }

// ---- SystemKeychain

std::vector<std::string_view> slice_value(std::string_view value) {
  std::vector<std::string_view> pieces;
  while (value.size() > slice_bytes) {
    std::size_t cut = slice_bytes;
    // Back up to the first byte of the character that would straddle the cut.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = slice_bytes;
    pieces.push_back(value.substr(0, cut));
    value.remove_prefix(cut);
  }
  pieces.push_back(value);
  return pieces;
}

std::string slice_user(std::string_view key, std::size_t n) {
  return n == 0 ? std::string(key) : fmt::format("{}.{}", key, n);
}

SystemKeychain::SystemKeychain(std::shared_ptr<CredentialStore> credentials) : credentials_(std::move(credentials)) {}

OperationLock& SystemKeychain::operation_lock() {
  static OperationLock lock;
  return lock;
}

KeychainValue SystemKeychain::get_sliced(std::string_view key) {
  auto first = credentials_->read_entry(key);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::optional<std::string>{};
  std::string value = std::move(**first);
  for (std::size_t n = 1;; ++n) {
    auto piece = credentials_->read_entry(slice_user(key, n));
    if (!piece) return std::unexpected(piece.error());
    if (!*piece) break;
    value += **piece;
  }
  return value;
}

void SystemKeychain::write_back(std::string_view key, std::string_view value) {
  const auto pieces = slice_value(value);
  for (std::size_t n = 0; n < pieces.size(); ++n) (void)credentials_->write_entry(slice_user(key, n), pieces[n]);
}

KeychainDone SystemKeychain::set_sliced(std::string_view key, std::string_view value) {
  std::optional<std::string> previous;
  if (auto current = get_sliced(key); current && *current) previous = std::move(**current);
  auto roll_back = [&](std::string error) -> KeychainDone {
    (void)delete_sliced(key);
    if (previous) write_back(key, *previous);
    return std::unexpected(std::move(error));
  };

  const auto pieces = slice_value(value);
  if (auto first = credentials_->write_entry(key, pieces[0]); !first) return std::unexpected(first.error());
  for (std::size_t n = 1; n < pieces.size(); ++n) {
    if (auto written = credentials_->write_entry(slice_user(key, n), pieces[n]); !written)
      return roll_back(written.error());
  }
  // Pieces an older, longer value left behind.
  for (std::size_t m = pieces.size();; ++m) {
    auto deleted = credentials_->delete_entry(slice_user(key, m));
    if (!deleted) return roll_back(deleted.error());
    if (!*deleted) break;
  }
  return {};
}

KeychainDone SystemKeychain::delete_sliced(std::string_view key) {
  for (std::size_t n = 0;; ++n) {
    auto deleted = credentials_->delete_entry(slice_user(key, n));
    if (!deleted) return std::unexpected(deleted.error());
    if (!*deleted) return {};
  }
}

// ---- TimedKeychain

std::string keychain_timeout_text(std::chrono::steady_clock::duration timeout) {
  const auto seconds = std::max<long long>(std::chrono::duration_cast<std::chrono::seconds>(timeout).count(), 1);
  return i18n::format(
      "Your system keyring didn't answer within {seconds} seconds. Make sure it is running and unlocked, then "
      "restart the launcher.",
      {{"seconds", std::to_string(seconds)}});
}

TimedKeychain::TimedKeychain(std::shared_ptr<KeychainStore> inner, std::chrono::steady_clock::duration timeout)
    : inner_(std::move(inner)), timeout_(timeout), abandoned_(std::make_shared<std::atomic<unsigned>>(0)) {}

namespace {

template <class R>
struct Slot {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<R> result;
  bool abandoned = false;
};

// Enough for libsecret's calls under the sanitizers.
constexpr std::size_t keyring_stack = 2 * 1024 * 1024;

std::string timed_out(std::chrono::steady_clock::duration timeout) {
  auto text = keychain_timeout_text(timeout);
  fmt::print(stderr, "Corvane: {}\n", text);
  return text;
}

}  // namespace

template <class R>
R TimedKeychain::run(std::function<R(KeychainStore&)> operation) {
  if (abandoned_->load() > 0) return std::unexpected(timed_out(timeout_));
  auto slot = std::make_shared<Slot<R>>();
  auto worker = spawn_thread("keyring", keyring_stack,
                             [slot, inner = inner_, abandoned = abandoned_, operation = std::move(operation)] {
                               R result = operation(*inner);
                               std::lock_guard guard(slot->mutex);
                               if (slot->abandoned) {
                                 --*abandoned;
                                 return;
                               }
                               slot->result.emplace(std::move(result));
                               slot->done.notify_all();
                             });
  if (!worker) return std::unexpected(worker.error());
  // Dropping the handle detaches the worker: a stuck one is never waited for.
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(slot->mutex);
  while (!slot->result) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed > timeout_) break;
    slot->done.wait_for(lock, timeout_ - elapsed);
  }
  if (slot->result) return std::move(*slot->result);
  slot->abandoned = true;
  ++*abandoned_;
  return std::unexpected(timed_out(timeout_));
}

KeychainValue TimedKeychain::get(std::string_view key) {
  return run<KeychainValue>([key = std::string(key)](KeychainStore& store) { return store.get(key); });
}

KeychainDone TimedKeychain::set(std::string_view key, std::string_view value) {
  return run<KeychainDone>([key = std::string(key), value = std::string(value)](KeychainStore& store) {
    return store.set(key, value);
  });
}

KeychainDone TimedKeychain::remove(std::string_view key) {
  return run<KeychainDone>([key = std::string(key)](KeychainStore& store) { return store.remove(key); });
}

// ---- The process-wide store

std::expected<std::shared_ptr<KeychainStore>, std::string> open_system_keychain() {
  if (std::getenv("CORVANE_NO_KEYCHAIN")) return std::unexpected(std::string("CORVANE_NO_KEYCHAIN is set."));
  auto store = std::make_shared<TimedKeychain>(std::make_shared<SystemKeychain>(secret_service_credentials()));
  if (auto probe = store->get("probe"); !probe) return std::unexpected(probe.error());
  return store;
}

namespace {

struct ProcessKeychain {
  std::shared_ptr<KeychainStore> store;
  std::optional<std::string> reason;
};

const ProcessKeychain& process_keychain() {
  // Never destroyed: detached keyring workers may still use it while the process exits.
  static const ProcessKeychain* chosen = [] {
    auto* out = new ProcessKeychain;
    if (auto system = open_system_keychain()) {
      out->store = std::move(*system);
    } else {
      out->reason = std::move(system.error());
      // Still one account lock file per launcher home: other launcher processes write the
      // same accounts.json.
      out->store = std::make_shared<MemoryKeychain>([] { return std::optional(account_lock_file()); });
    }
    return out;
  }();
  return *chosen;
}

}  // namespace

KeychainStore& keychain() { return *process_keychain().store; }

std::optional<std::string> keychain_warning() {
  const auto& chosen = process_keychain();
  if (chosen.store->keeps_after_exit()) return std::nullopt;
  std::string text(i18n::translate(
      "No keychain available: you are signed in until the launcher closes, then you will have to sign in again."));
  if (chosen.reason) text += fmt::format("{}{}", i18n::translate(" The keychain said: "), *chosen.reason);
  return text;
}

}  // namespace corvane::account
