#include "launch/run_client.hpp"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "backend/versions.hpp"
#include "corvane/base/json_record.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/captured_run.hpp"
#include "i18n/i18n.hpp"
#include "launch/offline_developer.hpp"

namespace corvane::launch {

namespace {

struct LaunchOption {
  std::string name;
  std::optional<std::string> value;
};

struct LaunchApi {
  std::vector<LaunchOption> options;
};

constexpr std::string_view developer_single_player = "--developer-single-player";

}  // namespace

}  // namespace corvane::launch

template <>
struct corvane::json::RecordOf<corvane::launch::LaunchOption> {
  static const Record<corvane::launch::LaunchOption>& get() {
    using corvane::launch::LaunchOption;
    static const auto record = Record<LaunchOption>({.name = "LaunchOption"})
                                   .required("name", &LaunchOption::name)
                                   .field("value", &LaunchOption::value);
    return record;
  }
};

template <>
struct corvane::json::RecordOf<corvane::launch::LaunchApi> {
  static const Record<corvane::launch::LaunchApi>& get() {
    using corvane::launch::LaunchApi;
    static const auto record = Record<LaunchApi>({.name = "LaunchApi"}).required("options", &LaunchApi::options);
    return record;
  }
};

namespace corvane::launch {

namespace {

// The first line of standard error that holds more than white space, trimmed.
std::optional<std::string> first_error_line(std::string_view err) {
  const std::string text = text::lossy_utf8(err);
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    const std::string trimmed(text::trim_white_space(line));
    if (!trimmed.empty()) return trimmed;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::string status_text(const platform::CapturedResult& result) {
  if (result.signal != 0) return fmt::format("signal: {}", result.signal);
  return fmt::format("exit status: {}", result.exit_code);
}

std::string cannot_enforce_text() {
  return std::string(i18n::translate(
      "This game cannot enforce offline developer single-player. Rebuild and reinstall the developer game and its "
      "native mods."));
}

}  // namespace

bool answer_enforces_developer_single_player(std::string_view answer) {
  auto api = json::parse_strict<LaunchApi>(answer);
  if (!api) return false;
  for (const auto& option : api->options)
    if (option.name == developer_single_player && !option.value) return true;
  return false;
}

std::expected<void, std::string> run_client(std::string_view tag) {
  auto folder = backend::version_dir(tag);
  if (!folder) return std::unexpected(offline_check_failed_text(folder.error()));
  const auto program = *folder / "corvane-client";
  platform::CapturedRun options;
  // The answer is read whole; a cut one would not parse.
  options.tail_bytes = 1 << 20;
  auto run = platform::run_captured(program, {"--launch-api"}, options);
  if (!run) return std::unexpected(offline_check_failed_text(fmt::format("{}: {}", program.string(), run.error())));
  if (run->signal != 0 || run->exit_code != 0) {
    auto reason = first_error_line(run->err);
    if (!reason)
      reason = i18n::format("The game stopped without an error message ({status}).", {{"status", status_text(*run)}});
    return std::unexpected(offline_check_failed_text(*reason));
  }
  if (!answer_enforces_developer_single_player(run->out)) return std::unexpected(cannot_enforce_text());
  return {};
}

}  // namespace corvane::launch
