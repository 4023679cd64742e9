#include "telemetry/telemetry.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "backend/data_location.hpp"
#include "backend/endpoints.hpp"
#include "corvane/base/assert.hpp"
#include "corvane/base/clock.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/json_record.hpp"
#include "corvane/base/text.hpp"
#include "http/core.hpp"

namespace corvane::telemetry {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Small records; anything near this is not ours.
constexpr std::uint64_t record_limit = 64 * 1024;
// The outbox holds at most this much after an item is added; a larger file is no item.
constexpr std::uint64_t item_file_limit = 2'097'152;
constexpr std::size_t batch_items = 64;
constexpr std::uint64_t batch_weight = 1'047'552;
constexpr std::uint32_t daily_batches = 8;
constexpr std::uint32_t most_failures = 16;
constexpr std::uint64_t longest_wait = 86'400;
constexpr auto request_limit = std::chrono::seconds(10);

fs::path folder(const fs::path& home) { return home / "telemetry"; }
fs::path outbox(const fs::path& home) { return folder(home) / "outbox"; }

std::uint64_t now_seconds() {
  const auto since = clock().wall_now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// A whole JSON value of a small telemetry file, read within the record layer's depth limit.
std::optional<json::Json> read_small_json(const fs::path& path) {
  auto text = files::read_raw(path, record_limit);
  if (!text) return std::nullopt;
  auto value = json::parse_strict<json::Json>(*text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// An unsigned member of at most `most`; absent gives `fallback`, anything else none.
template <class U>
std::optional<U> unsigned_member(const json::Json& object, const char* key, U fallback) {
  auto at = object.find(key);
  if (at == object.end()) return fallback;
  if (!at->is_number_unsigned()) return std::nullopt;
  const auto value = at->get<std::uint64_t>();
  if (value > std::numeric_limits<U>::max()) return std::nullopt;
  return static_cast<U>(value);
}

std::optional<Kind> kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kind_names.size(); ++i) {
    if (kind_names[i] == name) return static_cast<Kind>(i);
  }
  return std::nullopt;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// One zstd frame at the fastest level.
std::expected<std::string, std::string> compress(std::string_view body) {
  std::string out(ZSTD_compressBound(body.size()), '\0');
  const std::size_t size = ZSTD_compress(out.data(), out.size(), body.data(), body.size(), 1);
  if (ZSTD_isError(size)) return std::unexpected(std::string(ZSTD_getErrorName(size)));
  out.resize(size);
  return out;
}

// The status of the collector's answer, or the transport's failure. A client of its own: no
// proxy of the launcher's, no user agent, ten seconds for the whole request.
std::expected<int, std::string> post_batch(const std::string& url, std::string body) {
  http::Options options;
  options.url = url;
  options.method = "POST";
  options.body = std::move(body);
  options.headers = {"Content-Type: application/json", "Content-Encoding: zstd", "User-Agent:"};
  options.connect_timeout = request_limit;
  options.deadline = request_limit;
  http::Transfer transfer(options);
  transfer.set_sink([](std::string_view) { return http::Transfer::Take::all; });
  transfer.drive({});
  if (transfer.result() != CURLE_OK) return std::unexpected(transfer.error_text());
  return transfer.head().status();
}

}  // namespace

bool Consent::allows(Kind kind) const {
  return version > 1 && !install_id.empty() && choices[static_cast<std::size_t>(kind)];
}

Consent read_consent(const fs::path& home) {
  auto value = read_small_json(folder(home) / "consent.json");
  if (!value || !value->is_object()) return {};
  Consent consent;
  auto version = unsigned_member<std::uint32_t>(*value, "version", 0);
  auto answered = unsigned_member<std::uint64_t>(*value, "answered", 0);
  if (!version || !answered) return {};
  consent.version = *version;
  consent.answered = *answered;
  if (auto choices = value->find("choices"); choices != value->end()) {
    if (!choices->is_object()) return {};
    static constexpr std::array<const char*, 4> names{"performance", "crashes", "bugs", "benchmarks"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto choice = choices->find(names[i]);
      if (choice == choices->end()) continue;
      if (!choice->is_boolean()) return {};
      consent.choices[i] = choice->get<bool>();
    }
  }
  if (auto id = value->find("install_id"); id != value->end()) {
    if (!id->is_string()) return {};
    consent.install_id = id->get<std::string>();
  }
  return consent;
}

std::string Item::compact() const {
  OrderedJson out;
  out["day"] = day;
  out["source"] = source;
  out["version"] = version;
  out["kind"] = kind_names[static_cast<std::size_t>(kind)];
  out["data"] = data;
  return out.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::optional<Item> parse_item(std::string_view text) {
  auto value = json::parse_strict<OrderedJson>(text);
  if (!value || !value->is_object()) return std::nullopt;
  const OrderedJson& j = *value;
  auto day = j.find("day");
  auto source = j.find("source");
  auto version = j.find("version");
  auto kind = j.find("kind");
  auto data = j.find("data");
  if (day == j.end() || source == j.end() || version == j.end() || kind == j.end() || data == j.end()) {
    return std::nullopt;
  }
  if (!day->is_number_unsigned() || day->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  if (!source->is_string() || !version->is_string() || !kind->is_string()) return std::nullopt;
  const auto& source_name = source->get_ref<const std::string&>();
  if (source_name != "launcher" && source_name != "game") return std::nullopt;
  auto parsed_kind = kind_from_name(kind->get_ref<const std::string&>());
  if (!parsed_kind) return std::nullopt;
  // Every kind but a benchmark carries a record; a benchmark any JSON value.
  if (*parsed_kind != Kind::benchmark && !data->is_object()) return std::nullopt;
  Item item;
  item.day = static_cast<std::uint32_t>(day->get<std::uint64_t>());
  item.source = source_name;
  item.version = version->get<std::string>();
  item.kind = *parsed_kind;
  item.data = *data;
  return item;
}

State read_state(const fs::path& home) {
  auto value = read_small_json(folder(home) / "upload.json");
  if (!value || !value->is_object()) return {};
  auto day = unsigned_member<std::uint32_t>(*value, "day", 0);
  auto batches = unsigned_member<std::uint32_t>(*value, "batches", 0);
  auto failures = unsigned_member<std::uint32_t>(*value, "failures", 0);
  auto retry_at = unsigned_member<std::uint64_t>(*value, "retry_at", 0);
  if (!day || !batches || !failures || !retry_at) return {};
  return State{*day, *batches, *failures, *retry_at};
}

void save_state(const fs::path& home, const State& state) {
  const std::string text = fmt::format(R"({{"day":{},"batches":{},"failures":{},"retry_at":{}}})", state.day,
                                       state.batches, state.failures, state.retry_at);
  (void)write_atomically(folder(home) / "upload.json", text);
}

std::optional<std::string> endpoint() {
  const char* raw = std::getenv(endpoints::telemetry.variable.data());
  const std::string_view value = raw == nullptr ? std::string_view() : text::trim(raw);
  if (raw == nullptr || !text::valid_utf8(raw) || value.empty()) return std::string(endpoints::telemetry.default_url);
  if (value == "0" || value == "off" || value == "none") return std::nullopt;
  std::string_view base = value;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

std::uint32_t today() {
  const std::uint64_t days = now_seconds() / 86'400;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(days, std::numeric_limits<std::uint32_t>::max()));
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      CORVANE_ASSERT(false, "the system's random source failed");
    }
    got += static_cast<std::size_t>(n);
  }
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) out += fmt::format("{:02x}", c);
  return out;
}

std::expected<void, std::string> write_atomically(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", path.parent_path().string(), ec.message()));
  files::WriteOptions options;
  options.temp_name = path.stem().string() + ".tmp-" + random_hex(4);
  return files::write_atomic(path, bytes, options);
}

std::vector<std::pair<fs::path, std::uint64_t>> list_outbox(const fs::path& home) {
  std::vector<std::pair<fs::path, std::uint64_t>> out;
  std::error_code ec;
  for (fs::directory_iterator it(outbox(home), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != ".json") continue;
    // Only plain files: a link could hand another file's content to the collector.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.emplace_back(path, static_cast<std::uint64_t>(st.st_size));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::pair<fs::path, Item>> pending_reports(const fs::path& home) {
  const Consent consent = read_consent(home);
  std::vector<std::pair<fs::path, Item>> out;
  for (const auto& [path, size] : list_outbox(home)) {
    auto text = files::read_raw(path, item_file_limit);
    if (!text) {
      if (!text.error().missing()) remove_quietly(path);  // a vanished file is simply skipped
      continue;
    }
    auto item = parse_item(*text);
    if (!item || !consent.allows(item->kind)) {
      remove_quietly(path);
      continue;
    }
    out.emplace_back(path, std::move(*item));
  }
  return out;
}

FlushOutcome upload(const fs::path& home, const std::string& base) {
  const Consent consent = read_consent(home);
  const auto pending = pending_reports(home);
  if (pending.empty()) return Nothing{};
  State state = read_state(home);
  const std::uint32_t day = today();
  if (state.day != day) {
    state.day = day;
    state.batches = 0;
  }
  const std::uint64_t now = now_seconds();
  if (state.batches >= daily_batches || now < state.retry_at) return Later{};

  // Batches of at most 64 items and 1,047,552 bytes of weight; a heavier item goes alone.
  std::vector<std::string> compact;
  compact.reserve(pending.size());
  for (const auto& entry : pending) compact.push_back(entry.second.compact());
  std::vector<std::vector<std::size_t>> batches;
  std::uint64_t weight = 0;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const std::uint64_t own = compact[i].size() + 1;
    if (batches.empty() || batches.back().size() >= batch_items || weight + own > batch_weight) {
      batches.emplace_back();
      weight = 0;
    }
    batches.back().push_back(i);
    weight += own;
  }

  Sent sent;
  const std::string url = base + "/v1/batch";
  for (const auto& batch : batches) {
    if (state.batches >= daily_batches) break;
    std::string items;
    for (std::size_t i : batch) {
      if (!items.empty()) items += ',';
      items += compact[i];
    }
    const std::string body =
        fmt::format(R"({{"schema":1,"install_id":{},"items":[{}]}})", OrderedJson(consent.install_id).dump(), items);
    auto packed = compress(body);
    std::expected<int, std::string> answer =
        packed ? post_batch(url, std::move(*packed)) : std::unexpected(packed.error());
    const bool accepted = answer && *answer < 400;
    const bool refused = answer && *answer >= 400 && *answer <= 499 && *answer != 429;
    if (!accepted && !refused) {
      state.failures = std::min(state.failures + 1, most_failures);
      state.retry_at = now + std::min<std::uint64_t>(60ull << (state.failures - 1), longest_wait);
      save_state(home, state);
      return Failed{answer ? fmt::format("{} answered {}", url, http::status_text(*answer)) : answer.error()};
    }
    ++state.batches;
    if (accepted) {
      state.failures = 0;
      ++sent.batches;
      sent.items += batch.size();
    }
    for (std::size_t i : batch) remove_quietly(pending[i].first);
  }
  save_state(home, state);
  if (sent.batches > 0) return sent;
  return Later{};
}

FlushOutcome flush_outbox() {
  auto base = endpoint();
  if (!base) return Nothing{};
  return upload(data_location::game_home(), *base);
}

void flush_in_background() { (void)flush_outbox(); }

}  // namespace corvane::telemetry
