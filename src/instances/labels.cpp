#include "instances/labels.hpp"

#include <vector>

#include "i18n/i18n.hpp"
#include "instances/unicode_text.hpp"

namespace corvane::instances {

namespace {

template <class E, std::size_t N>
std::expected<E, std::string> deserialize_unit(const json::Json& value, const std::array<E, N>& values,
                                               std::string_view type) {
  std::optional<std::string> name;
  if (value.is_string()) name = value.get<std::string>();
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) name = value.begin().key();
  if (!name) return std::unexpected(fmt::format("invalid type: {}, expected enum {}", json::detail::type_name(value), type));
  std::string accepted;
  for (auto v : values) {
    if (to_string(v) == *name) return v;
    accepted += fmt::format("{}`{}`", accepted.empty() ? "" : ", ", to_string(v));
  }
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of {}", json::detail::shown(*name), accepted));
}

constexpr std::array<SourceId, 3> sources{SourceId::modrinth, SourceId::curse_forge, SourceId::corvane};
constexpr std::array<Kind, 5> kinds{Kind::resource_pack, Kind::modpack, Kind::mod, Kind::shader, Kind::data_pack};

}  // namespace

std::optional<std::string> launch_summary(const Launch& launch) {
  std::vector<std::string> phrases;
  auto command = [&](const std::string& hook, std::string_view phrase, std::string_view placeholder) {
    auto trimmed = unicode_text::trim(hook);
    if (!trimmed.empty()) phrases.push_back(i18n::format(phrase, {{placeholder, std::string(trimmed)}}));
  };
  command(launch.pre_launch, "runs {command} first", "command");
  command(launch.wrapper, "through {wrapper}", "wrapper");
  command(launch.post_exit, "runs {command} after", "command");
  if (launch.gamemode) phrases.emplace_back(i18n::translate("with GameMode"));
  if (launch.mangohud) phrases.emplace_back(i18n::translate("with MangoHud"));
  if (launch.dedicated_gpu) phrases.emplace_back(i18n::translate("on the dedicated GPU"));
  if (launch.env.size() == 1)
    phrases.emplace_back(i18n::translate("with 1 variable"));
  else if (launch.env.size() > 1)
    phrases.push_back(i18n::format("with {count} variables", {{"count", std::to_string(launch.env.size())}}));
  if (phrases.empty()) return std::nullopt;
  std::string out;
  for (const auto& phrase : phrases) {
    if (!out.empty()) out += ", ";
    out += phrase;
  }
  return out;
}

std::string played_time_text(std::uint64_t seconds) {
  const std::uint64_t minutes = (seconds / 60) % 60;
  const std::uint64_t hours = seconds / 3600;
  if (seconds < 3600 && minutes == 0) return std::string(i18n::translate("under a minute"));
  if (seconds < 3600) return fmt::format("{} min", minutes);
  if (seconds < 360000) return fmt::format("{} h {:02} min", hours, minutes);
  return fmt::format("{} h", hours);
}

std::string_view to_string(SourceId value) {
  switch (value) {
    case SourceId::modrinth: return "modrinth";
    case SourceId::curse_forge: return "curse-forge";
    case SourceId::corvane: return "corvane";
  }
  return "modrinth";
}

std::string_view to_string(Kind value) {
  switch (value) {
    case Kind::resource_pack: return "resource-pack";
    case Kind::modpack: return "modpack";
    case Kind::mod: return "mod";
    case Kind::shader: return "shader";
    case Kind::data_pack: return "data-pack";
  }
  return "mod";
}

std::expected<SourceId, std::string> deserialize_source(const json::Json& value) {
  return deserialize_unit(value, sources, "SourceId");
}

std::expected<Kind, std::string> deserialize_kind(const json::Json& value) {
  return deserialize_unit(value, kinds, "Kind");
}

std::optional<std::string> label(SourceId source, std::string_view project_id, const IsOwnProject& is_own) {
  switch (source) {
    case SourceId::modrinth: return std::string("Modrinth");
    case SourceId::curse_forge: return std::string("CurseForge");
    case SourceId::corvane:
      if (is_own && is_own(project_id)) return std::string("Corvane");
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace corvane::instances
