#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/base/clock.hpp"
#include "corvane/platform/file_lock.hpp"
#include "mirror_catalog/mirror_catalog.hpp"

namespace corvane::mirror_catalog {

// ---- Gate: does GitHub hide the maker?

enum class GateAnswer { open, closed, unknown };

// Open and Closed are kept (30 s and 300 s); Unknown empties the cache.
GateAnswer probe_gate(Clock::Instant now, bool force);
std::optional<GateAnswer> cached_gate(Clock::Instant now);

// ---- State folder

struct TakenRecord {
  std::uint64_t seq = 0;
  std::string digest;
  bool operator==(const TakenRecord&) const = default;
};

// The launcher root's "mirror-catalog".
std::filesystem::path state_folder();
std::expected<platform::FileLock, std::string> lock_folder(const std::filesystem::path& folder);
std::expected<platform::FileLock, std::string> lock_catalog_folder();
std::pair<std::filesystem::path, std::filesystem::path> catalog_file_paths(const std::filesystem::path& folder,
                                                                           std::string_view digest);
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The text of `committed`, or none when it is not of the record's form.
std::optional<TakenRecord> parse_taken_record(std::string_view text);
std::expected<std::optional<TakenRecord>, std::string> read_taken_record(const std::filesystem::path& folder);
std::expected<std::optional<TakenRecord>, std::string> read_last_taken();
std::optional<std::string> last_taken();

// The anti-rollback rule against the record of the catalogue taken last.
std::expected<void, std::string> check_sequence(const std::optional<TakenRecord>& taken, std::uint64_t seq,
                                                std::string_view digest);

// ---- Loaded catalogues

struct LoadedCatalog {
  MirrorCatalog catalog;
  std::vector<std::string> bases;  // the download mirror's base first
  std::string digest;
};
using SharedCatalog = std::shared_ptr<const LoadedCatalog>;  // null: no catalogue

struct LoadError {
  std::string text;
  bool record_unreadable = false;
};
using KeptResult = std::expected<SharedCatalog, LoadError>;

SharedCatalog with_bases(MirrorCatalog catalog, std::string_view base, std::string digest);
bool unchanged_since(const SharedCatalog& catalog);

// The kept catalogue read back and checked again; never fetches.
KeptResult check_signature(const std::filesystem::path& folder, const std::optional<std::string>& keys,
                           std::string_view base);

std::optional<KeptResult> cached_current(const std::filesystem::path& folder, bool age_limit);
KeptResult kept_without_fetch(const std::filesystem::path& folder, std::string_view base);
std::pair<KeptResult, std::optional<std::string>> keep_last_taken(const std::filesystem::path& folder,
                                                                  std::string_view base,
                                                                  std::optional<std::string> refusal);

struct MirrorNotFound {};
std::expected<std::variant<std::string, MirrorNotFound>, std::string> fetch_from_mirror(std::string_view url,
                                                                                        std::uint64_t limit);

using FileWriter = std::function<std::expected<void, std::string>(const std::filesystem::path&, std::string_view)>;
std::expected<void, std::string> take_catalog(const std::function<GateAnswer()>& fresh_gate,
                                              const std::filesystem::path& folder, std::string_view catalog,
                                              std::string_view signature, const TakenRecord& taking,
                                              const FileWriter& writer);
std::pair<KeptResult, std::optional<std::string>> fetch_and_take(std::string_view base,
                                                                 const std::filesystem::path& folder);

// The one entry point that may fetch: the catalogue in force, none, or an error text.
std::expected<SharedCatalog, std::string> load_catalog();
std::expected<SharedCatalog, std::string> current_if_open();
std::string status_text();

// Empties the per-process caches (gate, current catalogue, last refusal).
void reset_process_state();

}  // namespace corvane::mirror_catalog
