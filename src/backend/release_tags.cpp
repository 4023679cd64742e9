#include "backend/release_tags.hpp"

#include <limits>

#include "corvane/base/text.hpp"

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
