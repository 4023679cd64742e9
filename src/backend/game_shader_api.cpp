#include "backend/game_shader_api.hpp"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <variant>

#include "corvane/base/clock.hpp"
#include "corvane/base/json_record.hpp"
#include "corvane/platform/captured_run.hpp"

namespace corvane::game_shader_api {

namespace fs = std::filesystem;

namespace {

struct ShaderPart {
  ApiList api;
};
struct ContentPart {
  ShaderPart shader;
};
struct LaunchApiAnswer {
  ContentPart content;
};

constexpr std::size_t answer_limit = 65536;

// A failed ask remembers when it ended; a list is what the build answered.
struct Failed {
  Clock::Instant at;
};
using AskOutcome = std::variant<ApiList, Failed>;

struct AnswerStore {
  std::mutex mutex;
  std::map<InstallKey, AskOutcome> outcomes;
};

AnswerStore& answer_store() {
  static AnswerStore store;
  return store;
}

struct Asked {
  std::mutex mutex;
  AskedBuilds builds;
};

Asked& asked() {
  static Asked set;
  return set;
}

std::atomic<std::uint64_t> generation{0};

}  // namespace

}  // namespace corvane::game_shader_api

namespace corvane::json {
using game_shader_api::ContentPart;
using game_shader_api::LaunchApiAnswer;
using game_shader_api::ShaderPart;
template <>
struct RecordOf<ShaderPart> {
  static const Record<ShaderPart>& get() {
    static const auto record = Record<ShaderPart>({.name = "Shader"}).required("api", &ShaderPart::api);
    return record;
  }
};
template <>
struct RecordOf<ContentPart> {
  static const Record<ContentPart>& get() {
    static const auto record = Record<ContentPart>({.name = "Content"}).required("shader", &ContentPart::shader);
    return record;
  }
};
template <>
struct RecordOf<LaunchApiAnswer> {
  static const Record<LaunchApiAnswer>& get() {
    static const auto record =
        Record<LaunchApiAnswer>({.name = "LaunchApiAnswer"}).required("content", &LaunchApiAnswer::content);
    return record;
  }
};
}  // namespace corvane::json

namespace corvane::game_shader_api {

bool InstallKey::operator<(const InstallKey& other) const {
  if (int order = folder.compare(other.folder); order != 0) return order < 0;
  return installed_at < other.installed_at;
}

InstallKey install_key_of(const fs::path& folder) {
  InstallKey key{folder, std::nullopt};
  std::error_code ec;
  auto written = fs::last_write_time(folder / ".installed", ec);
  if (!ec) key.installed_at = written;
  return key;
}

std::optional<ApiList> parse_launch_api_answer(std::string_view bytes) {
  auto answer = json::parse_strict<LaunchApiAnswer>(bytes);
  if (!answer) return std::nullopt;
  return std::move(answer->content.shader.api);
}

std::optional<ApiList> ask_game(const fs::path& program) {
  platform::CapturedRun options;
  options.working_folder = program.parent_path();
  options.time_limit = std::chrono::seconds(5);
  // One byte over the limit tells a flood from an answer of exactly 64 KiB.
  options.tail_bytes = answer_limit + 1;
  auto run = platform::run_captured(program, {"--launch-api"}, options);
  if (!run || run->timed_out || run->cancelled || run->signal != 0 || run->exit_code != 0) return std::nullopt;
  if (run->out.size() > answer_limit) return std::nullopt;
  return parse_launch_api_answer(run->out);
}

std::optional<ApiList> record_answer(const InstallKey& key, std::optional<ApiList> result) {
  auto& store = answer_store();
  std::lock_guard lock(store.mutex);
  auto found = store.outcomes.find(key);
  if (!result) {
    if (found != store.outcomes.end()) {
      if (const auto* known = std::get_if<ApiList>(&found->second)) return *known;
    }
    store.outcomes.insert_or_assign(key, Failed{clock().now()});
    return std::nullopt;
  }
  if (found != store.outcomes.end()) {
    if (const auto* known = std::get_if<ApiList>(&found->second); known && *known == *result) return *known;
  }
  store.outcomes.insert_or_assign(key, *result);
  generation.fetch_add(1);
  return result;
}

std::optional<ApiList> stored_answer(const InstallKey& key) {
  auto& store = answer_store();
  std::lock_guard lock(store.mutex);
  auto found = store.outcomes.find(key);
  if (found == store.outcomes.end()) return std::nullopt;
  if (const auto* known = std::get_if<ApiList>(&found->second)) return *known;
  return std::nullopt;
}

void mark_asked(AskedBuilds& builds, const InstallKey& key) { builds.insert(key); }

bool was_asked(const InstallKey& key) {
  auto& set = asked();
  std::lock_guard lock(set.mutex);
  return set.builds.contains(key);
}

void ask_in_background(const fs::path& program, const InstallKey& key) {
  (void)record_answer(key, ask_game(program));
  {
    auto& set = asked();
    std::lock_guard lock(set.mutex);
    mark_asked(set.builds, key);
  }
  generation.fetch_add(1);
}

std::uint64_t answers_generation() { return generation.load(); }

}  // namespace corvane::game_shader_api
