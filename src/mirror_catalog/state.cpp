#include "mirror_catalog/state.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "corvane/base/files.hpp"
#include "downloads/http_client.hpp"
#include "mirror_catalog/mirror_get.hpp"
#include "corvane/base/digest.hpp"
#include "backend/data_location.hpp"
#include "backend/endpoints.hpp"
#include "release_mirror/maker.hpp"
#include "corvane/base/text.hpp"

namespace corvane::mirror_catalog {

namespace {

using namespace std::chrono_literals;

constexpr auto open_fresh = 30s;
constexpr auto closed_fresh = 300s;
constexpr auto catalog_fresh = 599s;

struct GateCache {
  std::mutex mutex;
  std::optional<std::pair<Clock::Instant, GateAnswer>> answer;
  std::mutex probe;
};

struct CatalogCache {
  std::mutex mutex;
  struct Entry {
    std::filesystem::path folder;
    std::optional<TakenRecord> key;
    SharedCatalog result;
    Clock::Instant stored;
  };
  std::optional<Entry> entry;
  std::mutex refusal_mutex;
  std::optional<std::string> last_refusal;
  std::mutex load;
};

GateCache& gate() {
  static GateCache cache;
  return cache;
}

CatalogCache& catalogs() {
  static CatalogCache cache;
  return cache;
}

std::string errno_text(int err) { return std::system_category().message(err); }


std::expected<SharedCatalog, std::string> as_text(KeptResult result) {
  if (!result) return std::unexpected(result.error().text);
  return *result;
}

}  // namespace

// ---- Gate

std::optional<GateAnswer> cached_gate(Clock::Instant now) {
  auto& g = gate();
  std::lock_guard lock(g.mutex);
  if (!g.answer) return std::nullopt;
  auto [moment, answer] = *g.answer;
  auto age = now - moment;
  if (age < (answer == GateAnswer::open ? Clock::Duration(open_fresh) : Clock::Duration(closed_fresh))) return answer;
  return std::nullopt;
}

GateAnswer probe_gate(Clock::Instant now, bool force) {
  if (!force)
    if (auto cached = cached_gate(now)) return *cached;
  auto& g = gate();
  std::lock_guard probing(g.probe);
  if (!force)
    if (auto cached = cached_gate(now)) return *cached;
  downloads::HttpRequest request;
  request.method = "HEAD";
  request.url = maker::client_repository_page();
  auto answer = downloads::http_send(request);
  GateAnswer result = GateAnswer::unknown;
  if (answer && answer->status < 400) result = GateAnswer::closed;
  if (answer && answer->status == 404) result = GateAnswer::open;
  std::lock_guard lock(g.mutex);
  if (result == GateAnswer::unknown)
    g.answer.reset();
  else
    g.answer = std::pair{now, result};
  return result;
}

// ---- State folder

std::filesystem::path state_folder() { return data_location::launcher_home() / "mirror-catalog"; }

std::expected<platform::FileLock, std::string> lock_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  return platform::FileLock::acquire(folder / ".lock", platform::FileLock::Mode::exclusive);
}

std::expected<platform::FileLock, std::string> lock_catalog_folder() { return lock_folder(state_folder()); }

std::pair<std::filesystem::path, std::filesystem::path> catalog_file_paths(const std::filesystem::path& folder,
                                                                           std::string_view digest) {
  return {folder / fmt::format("catalog-{}.json", digest), folder / fmt::format("catalog-{}.json.sig", digest)};
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  auto written = files::write_atomic_raw(target, bytes, {.temp_name = "." + target.filename().string() + ".part"});
  if (!written) return std::unexpected(errno_text(written.error()));
  return {};
}

std::optional<TakenRecord> parse_taken_record(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  auto gap = text.find(' ');
  if (gap == std::string_view::npos) return std::nullopt;
  auto number = text.substr(0, gap);
  auto digest = text.substr(gap + 1);
  auto parsed = text::parse_u64(number);
  if (!parsed) return std::nullopt;
  std::uint64_t seq = *parsed;
  if (seq == 0 || digest.size() != 64) return std::nullopt;
  if (!text::all_hex(digest, text::HexCase::lower)) return std::nullopt;
  return TakenRecord{seq, std::string(digest)};
}

std::expected<std::optional<TakenRecord>, std::string> read_taken_record(const std::filesystem::path& folder) {
  auto path = folder / "committed";
  auto unreadable = [&](std::string_view why) {
    return std::unexpected(
        fmt::format("Corvane's mirror catalog was refused: the record of the one taken last ({}) can't be read ({}).",
                    path.string(), why));
  };
  // "{seq} {digest}" and a line feed.
  auto text = files::read_raw(path, 4096);
  if (!text) {
    if (text.error().missing()) return std::optional<TakenRecord>{};
    return unreadable(text.error().reason);
  }
  auto record = parse_taken_record(*text);
  if (!record) return unreadable("it is garbled");
  return record;
}

std::expected<std::optional<TakenRecord>, std::string> read_last_taken() { return read_taken_record(state_folder()); }

std::optional<std::string> last_taken() {
  auto record = read_last_taken();
  if (!record || !*record) return std::nullopt;
  return (*record)->digest.substr(0, 12);
}

std::expected<void, std::string> check_sequence(const std::optional<TakenRecord>& taken, std::uint64_t seq,
                                                std::string_view digest) {
  if (!taken) return {};
  if (seq < taken->seq)
    return std::unexpected(fmt::format(
        "Corvane's mirror catalog was refused: its seq {} is older than {}, which this launcher already took.", seq,
        taken->seq));
  if (seq == taken->seq && digest != taken->digest)
    return std::unexpected(
        fmt::format("Corvane's mirror catalog was refused: seq {} was taken with other bytes.", taken->seq));
  return {};
}

// ---- Loaded catalogues

SharedCatalog with_bases(MirrorCatalog catalog, std::string_view base, std::string digest) {
  auto loaded = std::make_shared<LoadedCatalog>();
  std::string first(base);
  while (!first.empty() && first.back() == '/') first.pop_back();
  loaded->bases.push_back(std::move(first));
  for (const auto& b : catalog.bases)
    if (std::find(loaded->bases.begin(), loaded->bases.end(), b) == loaded->bases.end()) loaded->bases.push_back(b);
  loaded->catalog = std::move(catalog);
  loaded->digest = std::move(digest);
  return loaded;
}

bool unchanged_since(const SharedCatalog& catalog) {
  auto record = read_last_taken();
  if (!record) return false;
  if (!catalog) return !record->has_value();
  return record->has_value() && (*record)->seq == catalog->catalog.seq && (*record)->digest == catalog->digest;
}

KeptResult check_signature(const std::filesystem::path& folder, const std::optional<std::string>& keys,
                           std::string_view base) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto record = read_taken_record(folder);
    if (!record) return std::unexpected(LoadError{record.error(), true});
    if (!*record) return SharedCatalog{};
    const auto& taken = **record;
    auto [catalog_path, signature_path] = catalog_file_paths(folder, taken.digest);
    std::string failure;
    if (auto bytes = read_file(catalog_path, catalog_limit); !bytes) {
      failure = fmt::format("{}: {}", catalog_path.string(), bytes.error());
    } else if (digest::sha256_hex(*bytes) != taken.digest) {
      failure = fmt::format("{} isn't the copy taken", catalog_path.string());
    } else if (auto signature = read_file(signature_path, signature_limit); !signature) {
      failure = fmt::format("{}: {}", signature_path.string(), signature.error());
    } else if (!verify_signature(*bytes, text::lossy_utf8(*signature), keys)) {
      failure = fmt::format("{} isn't signed by a mirror key this launcher knows", catalog_path.string());
    } else if (auto parsed = parse_with_built_ins(*bytes); !parsed) {
      failure = parsed.error();
    } else if (parsed->seq != taken.seq) {
      failure = fmt::format("{} isn't seq {}", catalog_path.string(), taken.seq);
    } else {
      return with_bases(std::move(*parsed), base, taken.digest);
    }
    auto again = read_taken_record(folder);
    if (!again) return std::unexpected(LoadError{again.error(), true});
    if (*again == *record)
      return std::unexpected(LoadError{
          fmt::format("Corvane's mirror catalog seq {} that this launcher took last can't be read now ({}).", taken.seq,
                      failure),
          false});
  }
  return std::unexpected(
      LoadError{"Corvane's mirror catalog that this launcher took last kept changing while it was read.", false});
}

std::optional<KeptResult> cached_current(const std::filesystem::path& folder, bool age_limit) {
  auto record = read_taken_record(folder);
  if (!record) return std::nullopt;
  auto& c = catalogs();
  std::lock_guard lock(c.mutex);
  if (!c.entry || c.entry->folder != folder || c.entry->key != *record) return std::nullopt;
  if (age_limit && clock().now() - c.entry->stored > Clock::Duration(catalog_fresh)) return std::nullopt;
  return KeptResult(c.entry->result);
}

KeptResult kept_without_fetch(const std::filesystem::path& folder, std::string_view base) {
  if (auto hit = cached_current(folder, false)) return *hit;
  return check_signature(folder, mirror_key_list(), base);
}

std::pair<KeptResult, std::optional<std::string>> keep_last_taken(const std::filesystem::path& folder,
                                                                  std::string_view base,
                                                                  std::optional<std::string> refusal) {
  auto kept = check_signature(folder, mirror_key_list(), base);
  if (!kept && kept.error().record_unreadable) return {std::move(kept), std::nullopt};
  return {std::move(kept), std::move(refusal)};
}

std::expected<std::variant<std::string, MirrorNotFound>, std::string> fetch_from_mirror(std::string_view url,
                                                                                        std::uint64_t limit) {
  auto answer = mirror_catalog::mirror_get(url);
  if (!answer) return std::unexpected(answer.error());
  if (std::holds_alternative<mirror_catalog::NotFound>(*answer)) return MirrorNotFound{};
  auto body = release_mirror::read_to_end(*std::get<downloads::HttpStream>(*answer).body, limit);
  if (!body) return std::unexpected("Download interrupted: " + body.error());
  return std::move(*body);
}

std::expected<void, std::string> take_catalog(const std::function<GateAnswer()>& fresh_gate,
                                              const std::filesystem::path& folder, std::string_view catalog,
                                              std::string_view signature, const TakenRecord& taking,
                                              const FileWriter& writer) {
  auto not_kept = [&](std::string_view why) {
    return std::unexpected(
        fmt::format("Corvane's mirror catalog seq {} was not taken: it couldn't be kept ({}).", taking.seq, why));
  };
  auto attempt = [&]() -> std::expected<void, std::string> {
    if (fresh_gate() != GateAnswer::open) return std::unexpected("GitHub no longer hides Corvane");
    auto lock = lock_folder(folder);
    if (!lock) return not_kept(lock.error());
    if (cached_gate(clock().now()) != GateAnswer::open) return not_kept("GitHub no longer hides Corvane");
    auto record = read_taken_record(folder);
    if (!record) return std::unexpected(record.error());
    if (auto rule = check_sequence(*record, taking.seq, taking.digest); !rule) return rule;
    auto [catalog_path, signature_path] = catalog_file_paths(folder, taking.digest);
    for (const auto& [path, bytes] : {std::pair{signature_path, signature}, std::pair{catalog_path, catalog}})
      if (auto written = writer(path, bytes); !written) return not_kept(fmt::format("{}: {}", path.string(), written.error()));
    if (!(*record && **record == taking)) {
      auto committed = folder / "committed";
      if (auto written = writer(committed, fmt::format("{} {}\n", taking.seq, taking.digest)); !written)
        return not_kept(fmt::format("{}: {}", committed.string(), written.error()));
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        auto name = entry.path().filename();
        if (name.string().starts_with("catalog-") && name != catalog_path.filename() && name != signature_path.filename())
          std::filesystem::remove(entry.path(), ec);
      }
    }
    return {};
  };
  auto result = attempt();
  if (!result && !cached_gate(clock().now())) result = attempt();
  return result;
}

std::pair<KeptResult, std::optional<std::string>> fetch_and_take(std::string_view base,
                                                                 const std::filesystem::path& folder) {
  auto keys = mirror_key_list();
  auto record = read_taken_record(folder);
  if (!record) return {std::unexpected(LoadError{record.error(), true}), std::nullopt};
  std::string base_text(base);
  auto fetched = fetch_from_mirror(base_text + "/catalog.json", catalog_limit);
  if (!fetched) return keep_last_taken(folder, base, fetched.error());
  if (std::holds_alternative<MirrorNotFound>(*fetched)) return keep_last_taken(folder, base, std::nullopt);
  const auto& bytes = std::get<std::string>(*fetched);
  auto signature = fetch_from_mirror(base_text + "/catalog.json.sig", signature_limit);
  if (!signature) return keep_last_taken(folder, base, signature.error());
  if (std::holds_alternative<MirrorNotFound>(*signature))
    return keep_last_taken(folder, base, fmt::format("{}/catalog.json.sig answered 404", base));
  const auto& signature_bytes = std::get<std::string>(*signature);
  if (!verify_signature(bytes, text::lossy_utf8(signature_bytes), keys))
    return keep_last_taken(folder, base, refused("it isn't signed by a mirror key this launcher knows"));
  auto parsed = parse_with_built_ins(bytes);
  if (!parsed) return keep_last_taken(folder, base, parsed.error());
  TakenRecord taking{parsed->seq, digest::sha256_hex(bytes)};
  if (auto rule = check_sequence(*record, taking.seq, taking.digest); !rule)
    return keep_last_taken(folder, base, rule.error());
  bool take = true;
  if (*record && **record == taking) {
    auto kept = check_signature(folder, keys, base);
    take = !kept || !*kept;
  }
  if (take) {
    auto taken = take_catalog([] { return probe_gate(clock().now(), true); }, folder, bytes, signature_bytes, taking,
                              write_file_atomically);
    if (!taken) return keep_last_taken(folder, base, taken.error());
  }
  auto now_record = read_taken_record(folder);
  if (now_record && *now_record && **now_record == taking)
    return {with_bases(std::move(*parsed), base, taking.digest), std::nullopt};
  return keep_last_taken(folder, base, std::nullopt);
}

std::expected<SharedCatalog, std::string> load_catalog() {
  auto base = endpoints::release_mirror_override();
  if (!base) return SharedCatalog{};
  auto folder = state_folder();
  auto answer = probe_gate(clock().now(), false);
  if (answer == GateAnswer::closed) return SharedCatalog{};
  if (answer == GateAnswer::unknown) return as_text(kept_without_fetch(folder, *base));
  answer = probe_gate(clock().now(), false);
  if (answer == GateAnswer::closed) return SharedCatalog{};
  if (answer == GateAnswer::unknown) return as_text(kept_without_fetch(folder, *base));
  if (auto hit = cached_current(folder, true)) return as_text(*hit);

  auto& c = catalogs();
  KeptResult result;
  {
    std::lock_guard loading(c.load);
    answer = probe_gate(clock().now(), false);
    if (answer == GateAnswer::closed) return SharedCatalog{};
    if (answer == GateAnswer::unknown) return as_text(kept_without_fetch(folder, *base));
    if (auto hit = cached_current(folder, true)) return as_text(*hit);
    auto [fetched, refusal] = fetch_and_take(*base, folder);
    {
      std::lock_guard lock(c.refusal_mutex);
      c.last_refusal = refusal;
    }
    if (fetched) {
      if (auto record = read_taken_record(folder)) {
        std::optional<TakenRecord> key = *record;
        if (*fetched) key = TakenRecord{(*fetched)->catalog.seq, (*fetched)->digest};
        std::lock_guard lock(c.mutex);
        c.entry = CatalogCache::Entry{folder, key, *fetched, clock().now()};
      }
    }
    result = std::move(fetched);
  }
  if (probe_gate(clock().now(), false) == GateAnswer::closed) return SharedCatalog{};
  return as_text(std::move(result));
}

std::expected<SharedCatalog, std::string> current_if_open() {
  auto base = endpoints::release_mirror_override();
  if (!base) return SharedCatalog{};
  if (cached_gate(clock().now()) == GateAnswer::closed) return SharedCatalog{};
  return as_text(kept_without_fetch(state_folder(), *base));
}

std::string status_text() {
  auto base = endpoints::release_mirror_override();
  if (!base) return "Corvane's download mirror is turned off.\n";
  auto answer = probe_gate(clock().now(), false);
  if (answer == GateAnswer::closed) return "The mirror's gate is shut (GitHub shows Corvane): no catalog is used.\n";
  auto loaded = load_catalog();
  auto record = read_last_taken();
  std::string out;
  out += answer == GateAnswer::open ? "gate: open (GitHub hides Corvane)\n"
                                    : "gate: unknown (GitHub can't be asked right now): the catalog taken last still "
                                      "binds, and nothing new is fetched from the mirror\n";
  out += fmt::format("mirror: {}\n", *base);
  if (!record)
    out += "kept seq: unreadable\n";
  else
    out += fmt::format("kept seq: {}\n", *record ? (*record)->seq : 0);
  if (!loaded) {
    out += fmt::format("unavailable: {}\n", loaded.error());
  } else if (!*loaded) {
    out += "no catalog: the built-in table alone\n";
  } else {
    const auto& c = **loaded;
    out += fmt::format("catalog seq {} issued {}\n", c.catalog.seq, c.catalog.issued_at);
    out += fmt::format("bases: {}\n", fmt::join(c.bases, " "));
    for (const auto& release : c.catalog.releases)
      out += fmt::format("release {} ({} files)\n", release.tag, release.files.size());
    out += fmt::format("objects: {}\n", c.catalog.objects.size());
  }
  {
    auto& c = catalogs();
    std::lock_guard lock(c.refusal_mutex);
    if (c.last_refusal) out += fmt::format("refused: {}\n", *c.last_refusal);
  }
  return out;
}

void reset_process_state() {
  {
    auto& g = gate();
    std::lock_guard lock(g.mutex);
    g.answer.reset();
  }
  auto& c = catalogs();
  {
    std::lock_guard lock(c.mutex);
    c.entry.reset();
  }
  std::lock_guard lock(c.refusal_mutex);
  c.last_refusal.reset();
}

}  // namespace corvane::mirror_catalog
