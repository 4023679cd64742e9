#include "nightly/nightly.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "backend/nightly_table.hpp"
#include "backend/release_tags.hpp"
#include "corvane/base/text.hpp"
#include "i18n/i18n.hpp"

namespace corvane::nightly {

namespace {

constexpr std::string_view middle_dot = " \xC2\xB7 ";

bool digit(char c) { return c >= '0' && c <= '9'; }

bool is_date(std::string_view s) {
  if (s.size() != 10) return false;
  for (std::size_t i = 0; i < 10; ++i)
    if ((i == 4 || i == 7) ? s[i] != '-' : !digit(s[i])) return false;
  return true;
}

bool newer_than_floor(std::string_view tag) {
  return backend::compare_release_tags(tag, backend::plain_release_floor) > 0;
}

bool is_launcher_tag(std::string_view tag) {
  for (std::string_view prefix : {"launcher@", "launcher-v"})
    if (tag.starts_with(prefix) && tag.size() > prefix.size() && digit(tag[prefix.size()])) return true;
  return false;
}

std::optional<std::string> week_start(std::string_view date) {
  if (!is_date(date)) return std::nullopt;
  namespace ch = std::chrono;
  auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (date[i] - '0');
    return v;
  };
  ch::year_month_day ymd{ch::year{number(0, 4)}, ch::month{static_cast<unsigned>(number(5, 2))},
                         ch::day{static_cast<unsigned>(number(8, 2))}};
  if (!ymd.ok()) return std::nullopt;
  ch::sys_days days{ymd};
  ch::weekday wd{days};
  ch::year_month_day monday{days - ch::days{wd.iso_encoding() - 1}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(monday.year()), static_cast<unsigned>(monday.month()),
                     static_cast<unsigned>(monday.day()));
}

// One build per week, newest week first; `items` are (tag, date) in list order.
std::vector<Pick> one_per_week(const std::vector<std::pair<std::string, std::string>>& items) {
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> weeks;  // week → (date, tag)
  for (const auto& [tag, date] : items) {
    auto week = week_start(date);
    if (!week) continue;
    auto it = std::find_if(weeks.begin(), weeks.end(), [&](const auto& w) { return w.first == *week; });
    if (it == weeks.end())
      weeks.push_back({*week, {date, tag}});
    else if (date > it->second.first)
      it->second = {date, tag};
  }
  std::stable_sort(weeks.begin(), weeks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Pick> out;
  for (const auto& [week, pick] : weeks) out.push_back({pick.second, week});
  return out;
}

}  // namespace

std::optional<std::string> nightly_suffix(std::string_view tag) {
  if (!backend::nightly_date(tag) || tag.size() <= 19 || tag[18] != '-') return std::nullopt;
  return std::string(tag.substr(19));
}

std::optional<std::string> nightly_title(std::string_view tag) {
  // A label of a build made or imported on this computer comes first; those builds are not
  // known to this module yet.
  if (!backend::nightly_date(tag)) return std::nullopt;
  if (auto suffix = nightly_suffix(tag)) return "Nightly \xC2\xB7 " + *suffix;
  return std::string("Nightly");
}

std::string short_date(std::string_view date) {
  static constexpr std::string_view months[] = {"Jan {day}", "Feb {day}", "Mar {day}", "Apr {day}",
                                                "May {day}", "Jun {day}", "Jul {day}", "Aug {day}",
                                                "Sep {day}", "Oct {day}", "Nov {day}", "Dec {day}"};
  if (date.size() < 7 || !digit(date[5]) || !digit(date[6])) return std::string(date);
  int month = (date[5] - '0') * 10 + (date[6] - '0');
  if (month < 1 || month > 12) return std::string(date);
  std::string day;
  if (date.size() >= 10) {
    day = std::string(date.substr(8, 2));
    // Leading zeros go: "02" is "2", and "00" is left empty.
    while (!day.empty() && day.front() == '0') day.erase(0, 1);
  }
  return i18n::format(months[month - 1], {{"day", day}});
}

std::optional<DayAndTime> parse_nightly_tag(std::string_view tag) {
  auto date = backend::nightly_date(tag);
  if (!date) return std::nullopt;
  auto known = nightly_table::find(tag);
  if (!known) return DayAndTime{*date, std::nullopt};
  if (!known->time.empty() && nightly_table::builds_on_day(known->day) >= 2) return DayAndTime{known->day, known->time};
  return DayAndTime{known->day, std::nullopt};
}

std::optional<std::string> update_label(std::string_view tag) {
  auto parsed = parse_nightly_tag(tag);
  if (!parsed) return std::nullopt;
  auto day = short_date(parsed->day);
  if (!parsed->time) return i18n::format("the {day} update", {{"day", day}});
  return i18n::format("the {day}, {time} UTC update", {{"day", day}, {"time", *parsed->time}});
}

std::optional<std::string> build_time_label(std::string_view tag) {
  auto parsed = parse_nightly_tag(tag);
  if (!parsed) return std::nullopt;
  return parsed->time;
}

std::string short_commit(std::string_view text) {
  if (text.size() == 40 && corvane::text::all_hex(text, corvane::text::HexCase::any))
    return std::string(text.substr(0, 9)) + "\xE2\x80\xA6";
  return std::string(text);
}

std::string tag_from_title(const GameRelease& release) {
  std::string_view rest;
  if (std::string_view(release.name).starts_with("Nightly ")) rest = std::string_view(release.name).substr(8);
  std::vector<std::string_view> pieces;
  while (true) {
    auto at = rest.find(middle_dot);
    pieces.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest = rest.substr(at + middle_dot.size());
  }
  std::string date = is_date(pieces[0]) ? std::string(pieces[0]) : release.day;
  if (pieces.size() >= 2 && !pieces[1].empty() && corvane::text::all_hex(pieces[1], corvane::text::HexCase::any))
    return fmt::format("nightly-{}-{}", date, pieces[1]);
  return "nightly-" + date;
}

void remember_builds(const std::vector<GameRelease>& releases) {
  std::vector<nightly_table::Build> fresh;
  for (const auto& r : releases)
    if (r.published_tag && is_date(r.day)) fresh.push_back({r.tag, r.day, r.time});
  nightly_table::merge(std::move(fresh));
}

std::vector<Pick> weekly_picks(const std::vector<GameRelease>& releases) {
  std::vector<Pick> plain;
  for (const auto& r : releases)
    if (!r.published_tag && r.platform_download && !r.prerelease && !is_launcher_tag(r.tag) && newer_than_floor(r.tag))
      plain.push_back({r.tag, std::nullopt});
  if (!plain.empty()) return plain;
  std::vector<std::pair<std::string, std::string>> nightlies;
  for (const auto& r : releases)
    if (r.published_tag && r.platform_download)
      if (auto date = backend::nightly_date(r.tag)) nightlies.push_back({r.tag, *date});
  return one_per_week(nightlies);
}

std::optional<GameRelease> first_weekly_pick(const std::vector<GameRelease>& releases) {
  auto picks = weekly_picks(releases);
  if (picks.empty()) return std::nullopt;
  auto it = std::find_if(releases.begin(), releases.end(), [&](const auto& r) { return r.tag == picks[0].first; });
  if (it == releases.end()) return std::nullopt;
  return *it;
}

std::optional<GameRelease> offered_weekly_build(const std::vector<GameRelease>& releases,
                                                const std::vector<std::string>& installed,
                                                const std::optional<GameRelease>& current) {
  auto pick = first_weekly_pick(releases);
  if (!pick) return std::nullopt;
  if (std::find(installed.begin(), installed.end(), pick->tag) != installed.end()) return std::nullopt;
  if (current && current->tag == pick->tag && current->name == pick->name &&
      current->platform_download == pick->platform_download)
    return std::nullopt;
  return pick;
}

std::optional<std::string> pick_build_tag(const std::vector<std::string>& tags,
                                          const std::optional<std::string>& preferred) {
  if (auto plain = backend::newest_plain_release(tags)) return plain;
  if (preferred) {
    bool old_plain = preferred->size() >= 2 && (*preferred)[0] == 'v' && digit((*preferred)[1]) &&
                     backend::compare_release_tags(*preferred, backend::plain_release_floor) <= 0;
    if (!old_plain) return preferred;
  }
  std::optional<std::string> best;
  for (const auto& tag : tags)
    if (backend::nightly_date(tag) && (!best || backend::compare_release_tags(tag, *best) > 0)) best = tag;
  return best;
}

std::vector<Choice> stable_choices(const std::vector<ReleaseEntry>& releases) {
  std::vector<Choice> out;
  for (const auto& r : releases)
    if (!r.nightly && r.asset && !r.prerelease && !is_launcher_tag(r.tag) && newer_than_floor(r.tag))
      out.push_back({r.tag, std::nullopt});
  return out;
}

std::vector<Choice> channel_choices(const std::vector<ReleaseEntry>& releases) {
  auto stable = stable_choices(releases);
  if (!stable.empty()) return stable;
  std::vector<std::pair<std::string, std::string>> nightlies;
  for (const auto& r : releases)
    if (r.nightly && r.asset)
      if (auto date = backend::nightly_date(*r.nightly)) nightlies.push_back({r.tag, *date});
  std::vector<Choice> out;
  for (auto& [tag, week] : one_per_week(nightlies)) out.push_back({tag, week});
  return out;
}

std::optional<nlohmann::ordered_json> read_release_entry(const nlohmann::ordered_json& release,
                                                         const std::vector<release_mirror::BuiltInRelease>& table) {
  if (!release.is_object() || !release.contains("tag_name") || !release["tag_name"].is_string()) return std::nullopt;
  auto name = release["tag_name"].get<std::string>();
  auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.github_name == name; });
  if (row == table.end()) return std::nullopt;
  std::optional<std::string> tag;
  auto channel = backend::release_channel(name);
  if (channel == backend::ReleaseChannel::release) {
    tag = name;
  } else if (release.contains("name") && release["name"].is_string()) {
    tag = backend::channel_tag_from_title(channel, release["name"].get<std::string>());
  }
  if (!tag || *tag != row->tag) return std::nullopt;
  auto copy = release;
  copy["published_at"] = row->published_at;
  return copy;
}

}  // namespace corvane::nightly

namespace corvane::release_selection {

std::optional<PlatformDownload> asset_of_tag(std::string_view wanted, nightly::ReleaseEntry entry) {
  if (entry.tag != wanted) return std::nullopt;
  return std::move(entry.asset);
}

}  // namespace corvane::release_selection
