#include "backend/release_tags.hpp"

#include <cctype>
#include <vector>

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

struct Key {
  int kind = 0;                 // 0 other, 1 dated nightly, 2 plain version
  std::vector<unsigned long long> numbers;  // version parts
  std::string text;             // date and rest, or the whole tag
};

Key key_of(std::string_view tag) {
  Key key;
  if (tag.size() >= 2 && tag[0] == 'v' && digit(tag[1]) && tag.find('-') == std::string_view::npos) {
    std::vector<unsigned long long> numbers;
    bool ok = true;
    std::string_view rest = tag.substr(1);
    while (ok) {
      auto dot = rest.find('.');
      auto part = rest.substr(0, dot);
      if (part.empty() || part.size() > 18) {
        ok = false;
        break;
      }
      unsigned long long n = 0;
      for (char c : part) {
        if (!digit(c)) ok = false;
        n = n * 10 + static_cast<unsigned>(c - '0');
      }
      numbers.push_back(n);
      if (dot == std::string_view::npos) break;
      rest = rest.substr(dot + 1);
    }
    if (ok) {
      key.kind = 2;
      key.numbers = std::move(numbers);
      return key;
    }
  }
  if (tag.starts_with("nightly-") && is_date(tag.substr(8, 10))) {
    key.kind = 1;
    key.text = std::string(tag.substr(8));
    return key;
  }
  key.text = std::string(tag);
  return key;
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
  if (commit.size() < 7 || commit.size() > 40) return std::nullopt;
  for (char c : commit)
    if (!(digit(c) || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return lower + "-" + std::string(rest.substr(0, 10)) + "-" + std::string(commit);
}

std::strong_ordering compare_release_tags(std::string_view a, std::string_view b) {
  Key ka = key_of(a), kb = key_of(b);
  if (ka.kind != kb.kind) return ka.kind <=> kb.kind;
  if (ka.kind == 2) {
    std::size_t n = std::max(ka.numbers.size(), kb.numbers.size());
    for (std::size_t i = 0; i < n; ++i) {
      auto x = i < ka.numbers.size() ? ka.numbers[i] : 0, y = i < kb.numbers.size() ? kb.numbers[i] : 0;
      if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
  }
  int c = ka.text.compare(kb.text);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace corvane::backend
