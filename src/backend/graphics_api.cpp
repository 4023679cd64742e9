#include "backend/graphics_api.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "corvane/base/clock.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"

namespace corvane::backend {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t file_limit = 4 * 1024 * 1024;
constexpr std::array<std::string_view, 5> device_types = {"Cpu", "Other", "VirtualGpu", "DiscreteGpu", "IntegratedGpu"};

// "key:value" with blanks around both trimmed; none without a colon.
std::optional<std::pair<std::string_view, std::string_view>> key_value(std::string_view line) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{text::trim(line.substr(0, colon)), text::trim(line.substr(colon + 1))};
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto feed = text.find('\n');
    out.push_back(text.substr(0, feed));
    text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
  }
  return out;
}

bool player_chose(const fs::path& folder) {
  auto options = files::read(folder / "options.txt", file_limit);
  if (!options || !text::valid_utf8(*options)) return false;
  for (auto line : lines_of(*options)) {
    auto kv = key_value(line);
    if (!kv || kv->first != "preferredGraphicsBackend") continue;
    auto value = kv->second;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value == "opengl" || value == "vulkan";
  }
  return false;
}

}  // namespace

std::expected<bool, std::string> set_graphics_api(const fs::path& folder, std::string_view api) {
  if (player_chose(folder)) return false;
  const fs::path file = folder / "corvane-graphics.txt";
  std::string current;
  if (auto read = files::read_raw(file, file_limit)) {
    current = std::move(*read);
  } else if (!read.error().missing()) {
    return std::unexpected(fmt::format("{}: {}", file.string(), read.error().reason));
  }
  if (!text::valid_utf8(current))
    return std::unexpected(fmt::format("{}: stream did not contain valid UTF-8", file.string()));

  std::string out;
  bool seen = false;
  const std::string wanted = fmt::format("graphicsApi:{}", api);
  for (auto line : lines_of(current)) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (auto kv = key_value(line); kv && kv->first == "graphicsApi") {
      if (kv->second != "auto") return false;
      out += wanted;
      seen = true;
    } else {
      out += line;
    }
    out += '\n';
  }
  if (!seen) out += wanted + "\n";

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  if (auto written = files::write_atomic(file, out); !written) return std::unexpected(written.error());
  return true;
}

std::expected<bool, std::string> apply_graphics_api(const fs::path& folder, const fs::path& game_home,
                                                    std::string_view api, const std::optional<std::string>& note) {
  auto changed = set_graphics_api(folder, api);
  if (!changed || !*changed) return changed;
  graphics::record_dx12_switch(api, note, folder);
  if (folder.lexically_normal() == game_home.lexically_normal()) return true;
  auto home = set_graphics_api(game_home, api);
  if (!home)
    std::fprintf(stderr, "Corvane launcher: could not switch the game home to %s: %s\n", std::string(api).c_str(),
                 home.error().c_str());
  else if (*home)
    graphics::record_dx12_switch(api, note, game_home);
  return true;
}

std::optional<std::string> parse_renderer_line(std::string_view line) {
  constexpr std::string_view prefix = "Corvane renderer: ";
  if (line.size() <= 17 || !line.starts_with(prefix)) return std::nullopt;
  auto rest = line.substr(prefix.size());
  auto open = rest.rfind(" (");
  if (open == std::string_view::npos) return std::nullopt;
  auto inside = rest.substr(open + 2);
  if (!inside.ends_with(')')) return std::nullopt;
  inside.remove_suffix(1);
  auto comma = inside.rfind(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  auto device = inside.substr(comma + 2);
  if (std::find(device_types.begin(), device_types.end(), device) == device_types.end()) return std::nullopt;
  return std::string(inside.substr(0, comma));
}

std::optional<GraphicsApi> fallback_graphics_api(const std::deque<std::string>& lines) {
  std::optional<GraphicsApi> result;
  for (const auto& line : lines) {
    if (line.size() >= 20 && line.starts_with("Corvane: first frame")) return std::nullopt;
    if (auto api = parse_renderer_line(line)) {
      if (*api == "Vulkan")
        result = GraphicsApi::Vulkan;
      else if (*api == "Gl")
        result = GraphicsApi::Gl;
      else
        result.reset();
    }
  }
  return result;
}

}  // namespace corvane::backend

namespace corvane::graphics {

void record_dx12_switch(std::string_view api, const std::optional<std::string>& note,
                        const std::filesystem::path& folder) {
  if (api != "dx12") return;
  nlohmann::ordered_json record;
  record["from"] = "auto";
  record["to"] = "dx12";
  record["note"] = note ? nlohmann::ordered_json(*note) : nlohmann::ordered_json(nullptr);
  const auto now = std::chrono::floor<std::chrono::seconds>(clock().wall_now());
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(now - day);
  record["time"] = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                               time.hours().count(), time.minutes().count(), time.seconds().count());
  // A note is the caller's text: dumped with replacement, bad UTF-8 cannot stop the record.
  auto written = files::write_atomic(folder / std::string(switch_record_name),
                                     record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  if (!written)
    std::fprintf(stderr, "Corvane launcher: could not record the switch to %s: %s\n", std::string(api).c_str(),
                 written.error().c_str());
}

}  // namespace corvane::graphics
