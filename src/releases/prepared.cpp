#include "releases/prepared.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <vector>

#include "backend/client_assets.hpp"
#include "backend/settings_file.hpp"
#include "backend/versions.hpp"
#include "corvane/base/clock.hpp"
#include "i18n/i18n.hpp"
#include "releases/hooks.hpp"
#include "sources/sources.hpp"

namespace corvane::releases {

namespace fs = std::filesystem;

namespace {

struct Answer {
  fs::path folder;
  bool prepared = false;
  Clock::Instant time;
};

struct Memo {
  std::mutex mutex;
  std::vector<Answer> answers;
};

Memo& memo() {
  static Memo m;
  return m;
}

std::atomic<std::uint8_t> stage{0};

bool compute_prepared(std::string_view tag) {
  auto data = backend::version_client_data_dir(tag);
  if (!data) return false;
  return preparation_side().resources_complete(*data);
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

bool version_is_prepared(std::string_view tag) {
  auto key = backend::version_dir(tag);
  if (!key) return false;
  const auto now = clock().now();
  auto& m = memo();
  {
    std::lock_guard lock(m.mutex);
    for (const auto& answer : m.answers)
      if (answer.folder == *key &&
          std::chrono::duration_cast<std::chrono::seconds>(now - answer.time).count() <= prepared_answer_seconds)
        return answer.prepared;
  }
  // The disk is read without the lock: two callers may both compute, the later one's entry stays.
  const bool prepared = compute_prepared(tag);
  std::lock_guard lock(m.mutex);
  std::erase_if(m.answers, [&](const Answer& answer) { return answer.folder == *key; });
  m.answers.push_back({*key, prepared, now});
  return prepared;
}

void forget_prepared_answers() {
  auto& m = memo();
  std::lock_guard lock(m.mutex);
  m.answers.clear();
}

std::string not_prepared_message(std::string_view tag) {
  auto folder = backend::version_dir(tag);
  const std::string minecraft = folder ? backend::research_lock_minecraft(*folder) : std::string("26.3");
  const std::string t(tag);
  return t + " is not prepared yet. Prepare it first: `corvane-launcher prepare --version " + t +
         "` uses your own Minecraft " + minecraft +
         ", and when your copy is missing it can download that version from Mojang for the signed-in account.";
}

std::string version_gone_message(std::string_view tag) {
  return i18n::format("{version} is no longer on this computer.", {{"version", std::string(tag)}});
}

std::uint8_t prepare_stage() { return stage.load(std::memory_order_relaxed); }

void set_prepare_stage(std::uint8_t value) { stage.store(std::min<std::uint8_t>(value, 3), std::memory_order_relaxed); }

fs::path resolve_minecraft_dir(const std::optional<fs::path>& given) {
  if (given) return *given;
  if (auto chosen = settings_file::load().minecraft_dir) return *chosen;
  const auto folders = sources::known_user_folders();
  if (folders)
    for (const auto& other : sources::find_other_launcher_games(sources::Platform::linux, *folders))
      if (is_folder(other.folder)) return other.folder;
  const fs::path home = folders ? folders->home : fs::path();
  return home / ".minecraft";
}

}  // namespace corvane::releases
