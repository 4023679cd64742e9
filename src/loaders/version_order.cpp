#include "loaders/version_order.hpp"

#include "corvane/base/text.hpp"

namespace corvane::version_order {

namespace {

std::uint64_t number_or_zero(std::string_view piece) { return text::parse_u64(piece).value_or(0); }

}  // namespace

std::vector<Identifier> pre_release_identifiers(std::string_view pre_release) {
  std::vector<Identifier> out;
  std::size_t start = 0;
  for (;;) {
    auto end = pre_release.find_first_of(".-+", start);
    auto piece = pre_release.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out.push_back({number_or_zero(piece), std::string(piece)});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

VersionKey version_key(std::string_view version) {
  VersionKey key;
  auto dash = version.find('-');
  auto core = version.substr(0, dash != std::string_view::npos ? dash : version.find('+'));
  for (auto piece : text::split(core, '.')) key.core.push_back(number_or_zero(piece));
  if (dash != std::string_view::npos) key.identifiers = pre_release_identifiers(version.substr(dash + 1));
  key.release = key.identifiers.empty();
  return key;
}

}  // namespace corvane::version_order
