#pragma once

// The order of loader version texts ("47.2.0", "1.2.0-beta.1"): numbers of the core first,
// a release above its pre-releases, then the pre-release identifiers one by one.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::version_order {

// One piece of a pre-release: its value as an unsigned decimal number (0 when it is not one)
// and its text; pieces compare by value, then by text.
struct Identifier {
  std::uint64_t value = 0;
  std::string text;
  auto operator<=>(const Identifier&) const = default;
};

// The pieces of a pre-release part between ".", "-" and "+": "1..2" gives three, the middle
// one empty.
std::vector<Identifier> pre_release_identifiers(std::string_view pre_release);

struct VersionKey {
  std::vector<std::uint64_t> core;
  bool release = false;  // no pre-release identifiers: above every pre-release of its core
  std::vector<Identifier> identifiers;
  auto operator<=>(const VersionKey&) const = default;
};

// The core is the text before the first "-" (without one, before the first "+"), split at
// "."; the pre-release part is the text after the first "-".
VersionKey version_key(std::string_view version);

}  // namespace corvane::version_order
