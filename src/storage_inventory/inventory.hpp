#pragma once

// The storage inventory: every cache the launcher can fetch or make again, found by one
// scan, measured in allocated bytes (each file once), cleared on request or cleaned to the
// cache limit. Every walk goes through folder handles and never follows a link.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/folder_handles.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::storage {

// The one error of storage work; its kinds are the lease errors' (busy, kept by an older
// build, unproven outputs, unsupported file system, link, supplies a build, in use, I/O).
using StorageError = run_leases::LeaseError;

enum class StorageCategory : std::uint8_t { BuildFiles, PrebuiltGames, SpareGameBuilds, RustCompiler, OtherCaches };
inline constexpr std::size_t category_count = 5;

std::string_view json_name(StorageCategory category);
std::string_view label(StorageCategory category);
std::optional<StorageCategory> category_from_json(std::string_view name);

// A base folder of the scan, with a shared handle (none when the folder does not exist).
struct CacheRoot {
  std::filesystem::path path;
  std::shared_ptr<platform::Fd> handle;
};
using CacheRootRef = std::shared_ptr<const CacheRoot>;

struct CacheEntry {
  std::filesystem::path relative_path;
  std::filesystem::path full_path;
  std::optional<std::filesystem::path> data_root;  // the instance's game folder
  CacheRootRef root;
  bool tolerates_links = false;
  StorageCategory category = StorageCategory::OtherCaches;
};

struct FileUsage {
  platform::FileIdentity identity;
  std::uint64_t bytes = 0;
};
using Usage = std::vector<FileUsage>;

struct KeptSpace {
  std::uint64_t bytes = 0;
  std::string reason;
};

struct CategoryRow {
  StorageCategory category = StorageCategory::BuildFiles;
  std::uint64_t bytes = 0;
  std::uint64_t freed_bytes = 0;
  std::uint64_t remaining_bytes = 0;
  std::vector<KeptSpace> kept;
};

struct StorageReport {
  std::vector<CategoryRow> rows;
  std::uint64_t total_bytes = 0;
  std::uint64_t remaining_bytes = 0;
  std::vector<Usage> usage;  // per entry, in scan order; not shown
};

// The build root opened for storage work: its canonical path, the held `.build.lock` and a
// handle on the folder.
struct NativeRootLock {
  std::filesystem::path path;
  std::shared_ptr<platform::Fd> lock;
  std::shared_ptr<platform::Fd> handle;
};

enum class CleanupRule : std::uint8_t { Keep, AfterAWeek, OverLimitOnly };

struct CleanupCandidate {
  std::uint64_t bytes = 0;
  std::optional<std::chrono::system_clock::time_point> last_used;
  bool eligible = false;
  CleanupRule rule = CleanupRule::Keep;
};

// What the clean-up knows about the instances when it judges build folders.
struct CandidateContext {
  bool native_mods_allowed = false;
  bool native_mods_used = false;
  std::set<std::string> revisions_in_use;
  bool revision_unknown = false;
  std::optional<std::string> last_catalogue;
};

namespace inventory {

// The build root (created when missing) with its `.build.lock` taken without waiting.
std::expected<NativeRootLock, StorageError> open_native_root();
std::expected<NativeRootLock, StorageError> open_native_root_at(const std::filesystem::path& root);

// The finished sentence for a storage failure.
std::string error_text(StorageError error);

std::expected<CacheEntry, StorageError> make_entry(const CacheRootRef& root, const std::filesystem::path& relative,
                                                   StorageCategory category);
bool is_marker_name(std::string_view name);
std::expected<Usage, StorageError> measure_entry(const CacheEntry& entry);
std::expected<std::vector<Usage>, StorageError> measure_all(const std::vector<CacheEntry>& entries);
std::uint64_t category_bytes(const std::vector<CacheEntry>& entries, const std::vector<Usage>& usage,
                             StorageCategory category);
std::uint64_t total_bytes(const std::vector<Usage>& usage);
std::uint64_t usage_bytes(const Usage& usage);
std::expected<void, StorageError> update_usage_after_removal(const std::vector<CacheEntry>& entries,
                                                             std::vector<Usage>& usage, std::size_t removed);

// The entry's last use from its marker, creating a missing marker (so its week starts now).
std::expected<std::optional<std::chrono::system_clock::time_point>, StorageError> last_used(const CacheEntry& entry);

// The versions the instances play (each instance's own, else the selected one), or the
// error that kept them from being read. `unknown` is set when an instance plays no version
// that can be told. A build counts as unused only when this succeeds without `unknown`.
std::expected<std::set<std::string>, std::string> versions_instances_play(bool& unknown);

// What a removal did: removed (or nothing was there), or kept with its reason.
struct Removal {
  std::optional<StorageError> kept;
};
// `registry` is the launcher home's lease root, held open for the whole clear: the entry
// (and the game folder it belongs to) is leased exclusively before it is deleted.
std::expected<Removal, StorageError> remove_entry(const CacheEntry& entry, const run_leases::LeaseRootRef& registry);

// Succeeds when no cargo build holds a profile lock under <folder>/target.
std::expected<void, StorageError> check_build_idle(const std::filesystem::path& folder);

// Every entry in scan order.
std::expected<std::vector<CacheEntry>, StorageError> scan(const std::filesystem::path& build_root);

// The count, with a clear of one category or all; category 255 and !all only counts.
inline constexpr std::uint8_t no_category = 255;
std::expected<StorageReport, StorageError> run_lease_report(const std::filesystem::path& build_root,
                                                            std::uint8_t category, bool all);
std::expected<StorageReport, StorageError> clear_and_recount(const std::filesystem::path& root_path,
                                                             const std::vector<CacheEntry>& entries,
                                                             std::uint8_t category, bool all,
                                                             const run_leases::LeaseRootRef& registry);

std::optional<std::string> build_revision(const CacheEntry& entry);
std::expected<std::vector<CleanupCandidate>, StorageError> cleanup_candidates(const std::vector<CacheEntry>& entries,
                                                                              const std::vector<Usage>& usage,
                                                                              const CandidateContext& context);
// The cache limit in bytes from `cache_limit_gib` (25 when absent); 0 means none.
std::uint64_t limit_bytes(std::optional<std::uint64_t> cache_limit_gib);
std::vector<std::size_t> cleanup_plan(const std::vector<CleanupCandidate>& candidates, std::uint64_t limit,
                                      std::chrono::system_clock::time_point now);
std::expected<StorageReport, StorageError> clean_to_limit(const std::filesystem::path& build_root);

// "Freed {size} of old caches" when the clean-up freed anything.
std::optional<std::string> freed_message(const StorageReport& report);

}  // namespace inventory

namespace cleanup {

// Cleans to the limit now / after 60 seconds; a failure is one line on standard error.
void run_now();
void run_after_start();

// Starts run_after_start on a thread nobody waits for: the main window's delayed clean-up.
void start_after_start();

// After a native build that had the build root (successful or not), inside the build's own
// lock: marks the shared tool folders as used now, then cleans to the limit. Everything it
// has to say goes to the build log.
void after_native_build(const NativeRootLock& lock);

}  // namespace cleanup

}  // namespace corvane::storage
