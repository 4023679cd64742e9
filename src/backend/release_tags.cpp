#include "backend/release_tags.hpp"

#include <fmt/format.h>

#include <limits>

#include "corvane/base/text.hpp"
#include "corvane/version.hpp"

namespace corvane::backend {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

bool is_date(std::string_view s) {
  if (s.size() != 10) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    if (i == 4 || i == 7) {
      if (s[i] != '-') return false;
    } else if (!digit(s[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<ReleaseTagKey::Identifier>> release_tag_parts(std::string_view pre_release, char separator) {
  std::vector<ReleaseTagKey::Identifier> parts;
  for (auto piece : text::split(pre_release, separator)) {
    if (piece.empty()) return std::nullopt;
    std::string_view digits = piece.starts_with('+') ? piece.substr(1) : piece;
    std::optional<std::uint64_t> number;
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) number = text::parse_u64(digits);
    if (number) {
      parts.emplace_back(*number);
    } else {
      parts.emplace_back(std::string(piece));
    }
  }
  return parts;
}

namespace {

// "X.Y.Z" with an optional "-pre.release"; X above 999 is a date, not a version.
std::optional<ReleaseTagKey::Version> parse_version(std::string_view rest) {
  auto dash = rest.find('-');
  auto core = text::split(rest.substr(0, dash), '.');
  if (core.size() != 3) return std::nullopt;
  ReleaseTagKey::Version version;
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = text::parse_u64(core[i]);
    if (!n) return std::nullopt;
    *fields[i] = *n;
  }
  if (version.major > 999) return std::nullopt;
  if (dash == std::string_view::npos) return version;
  version.has_no_pre_release = false;
  auto parts = release_tag_parts(rest.substr(dash + 1), '.');
  if (!parts) return std::nullopt;
  version.pre_release = std::move(*parts);
  return version;
}

ReleaseTagKey::Numbers parse_numbers(std::string_view tag) {
  if (tag.size() >= 10 && tag.starts_with("launcher-v"))
    tag.remove_prefix(10);
  else if (tag.starts_with("launcher@"))
    tag.remove_prefix(9);
  if (tag.starts_with('v')) tag.remove_prefix(1);
  tag = tag.substr(0, tag.find('-'));
  ReleaseTagKey::Numbers numbers;
  for (auto piece : text::split(tag, '.')) numbers.values.push_back(text::parse_u64(piece).value_or(0));
  while (!numbers.values.empty() && numbers.values.back() == 0) numbers.values.pop_back();
  return numbers;
}

}  // namespace

ReleaseChannel release_channel(std::string_view tag) {
  if (tag == "nightly" || tag.starts_with("nightly-")) return ReleaseChannel::nightly;
  if (tag == "snapshot" || tag.starts_with("snapshot-")) return ReleaseChannel::snapshot;
  return ReleaseChannel::release;
}

std::optional<std::string> channel_tag_from_title(ReleaseChannel channel, std::string_view title) {
  std::string_view word;
  std::string lower;
  if (channel == ReleaseChannel::nightly) {
    word = "Nightly ";
    lower = "nightly";
  } else if (channel == ReleaseChannel::snapshot) {
    word = "Snapshot ";
    lower = "snapshot";
  } else {
    return std::nullopt;
  }
  if (!title.starts_with(word)) return std::nullopt;
  std::string_view rest = title.substr(word.size());
  constexpr std::string_view dot = " \xC2\xB7 ";
  if (rest.size() < 10 || !is_date(rest.substr(0, 10)) || rest.substr(10, dot.size()) != dot) return std::nullopt;
  std::string_view commit = rest.substr(10 + dot.size());
  if (commit.size() < 7 || commit.size() > 40 || !text::all_hex(commit, text::HexCase::lower)) return std::nullopt;
  return lower + "-" + std::string(rest.substr(0, 10)) + "-" + std::string(commit);
}

bool is_dated_build_tag(ReleaseChannel channel, std::string_view tag) {
  std::string_view label;
  if (channel == ReleaseChannel::nightly)
    label = "nightly-";
  else if (channel == ReleaseChannel::snapshot)
    label = "snapshot-";
  else
    return false;
  if (!tag.starts_with(label)) return false;
  tag.remove_prefix(label.size());
  if (tag.size() < 11 || !is_date(tag.substr(0, 10)) || tag[10] != '-') return false;
  auto commit = tag.substr(11);
  return commit.size() >= 7 && commit.size() <= 40 && text::all_hex(commit, text::HexCase::lower);
}

ReleaseTagKey parse_release_tag(std::string_view tag) {
  if (auto date = nightly_date(tag)) return {ReleaseTagKey::NightlyDate{std::move(*date)}};
  std::optional<std::string_view> rest;
  if (tag.starts_with("launcher@"))
    rest = tag.substr(9);
  else if (tag.starts_with('v'))
    rest = tag.substr(1);
  if (rest)
    if (auto version = parse_version(*rest)) return {std::move(*version)};
  return {parse_numbers(tag)};
}

std::strong_ordering compare_release_tags(std::string_view a, std::string_view b) {
  return parse_release_tag(a) <=> parse_release_tag(b);
}

std::optional<std::string> nightly_date(std::string_view tag) {
  if (!tag.starts_with("nightly-") || tag.size() < 18 || !is_date(tag.substr(8, 10))) return std::nullopt;
  if (tag.size() > 18 && (static_cast<unsigned char>(tag[18]) & 0xC0) == 0x80) return std::nullopt;
  return std::string(tag.substr(8, 10));
}

std::string_view mirror_build_label() { return corvane::version; }
std::string running_launcher_tag() { return "launcher@" + std::string(mirror_build_label()); }

std::optional<std::string> launcher_tag_version(std::string_view tag) {
  std::string_view rest;
  if (tag.starts_with("launcher@"))
    rest = tag.substr(9);
  else if (tag.starts_with("launcher-v"))
    rest = tag.substr(10);
  else
    return std::nullopt;
  if (rest.empty() || !digit(rest.front())) return std::nullopt;
  return std::string(rest);
}

std::string launcher_tag_of(std::string_view version) {
  if (!version.empty() && digit(version.front())) return "launcher@" + std::string(version);
  return std::string(version);
}

std::strong_ordering compare_launcher_versions(std::string_view a, std::string_view b) {
  return compare_release_tags(launcher_tag_of(a), launcher_tag_of(b));
}

bool is_mirror_launcher_tag(std::string_view tag) {
  if (!tag.starts_with("launcher@")) return false;
  auto dash = tag.find('-', 9);
  if (dash == std::string_view::npos) return false;
  auto rest = tag.substr(dash + 1);
  rest = rest.substr(0, rest.find('+'));
  rest = rest.substr(0, rest.find('.'));
  return text::ascii_lower(rest) == "mirror";
}

namespace {

// ASCII digits, at least one, no leading zero unless the whole run is "0".
bool plain_number(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s.front() == '0')) return false;
  for (char c : s)
    if (!digit(c)) return false;
  return true;
}

}  // namespace

std::optional<std::pair<std::string, std::uint64_t>> parse_mirror_launcher_tag(std::string_view tag) {
  if (!tag.starts_with("launcher@")) return std::nullopt;
  auto rest = tag.substr(9);
  auto mark = rest.find("-mirror.");
  if (mark == std::string_view::npos) return std::nullopt;
  auto base = rest.substr(0, mark);
  auto parts = text::split(base, '.');
  if (parts.size() != 3) return std::nullopt;
  for (auto part : parts)
    if (!plain_number(part)) return std::nullopt;
  auto number = rest.substr(mark + 8);
  if (!plain_number(number)) return std::nullopt;
  auto value = text::parse_u64(number);
  if (!value) return std::nullopt;
  return std::pair{std::string(base), *value};
}

bool is_newer_mirror_build(std::string_view candidate, std::string_view reference) {
  auto c = parse_mirror_launcher_tag(candidate);
  auto r = parse_mirror_launcher_tag(reference);
  return c && r && c->first == r->first && c->second > r->second;
}

std::optional<std::string> mirror_replace_refusal(std::string_view tag, const std::optional<std::string>& running) {
  if (!is_mirror_launcher_tag(tag)) return std::nullopt;
  if (running && is_newer_mirror_build(tag, "launcher@" + *running)) return std::nullopt;
  return fmt::format(
      "{} from Corvane's download mirror was not installed: it replaces only an older mirror build of the same "
      "version, and the launcher in place is {}.",
      tag, running ? *running : "one whose version can't be read");
}

bool is_plain_release(std::string_view tag) {
  return tag.size() >= 2 && tag[0] == 'v' && digit(tag[1]) && tag.find('-') == std::string_view::npos;
}

std::optional<std::string> newest_plain_release(const std::vector<std::string>& tags) {
  std::optional<std::string> best;
  for (const auto& tag : tags)
    if (is_plain_release(tag) && compare_release_tags(tag, plain_release_floor) > 0 &&
        (!best || compare_release_tags(tag, *best) > 0))
      best = tag;
  return best;
}

}  // namespace corvane::backend
