#include "backend/endpoints.hpp"

#include <cstdlib>

#include "corvane/base/text.hpp"

namespace corvane::endpoints {

std::string url(const Endpoint& endpoint) {
  std::string value(endpoint.default_url);
  if (const char* set = std::getenv(std::string(endpoint.variable).c_str()); set && *set) value = set;
  while (!value.empty() && value.back() == '/') value.pop_back();
  return value;
}

std::string value_as_set(const Endpoint& endpoint) {
  if (const char* set = std::getenv(std::string(endpoint.variable).c_str())) return set;
  return std::string(endpoint.default_url);
}

std::optional<std::string> release_mirror_override() {
  std::string value(text::trim(value_as_set(release_mirror)));
  while (!value.empty() && value.back() == '/') value.pop_back();
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace corvane::endpoints
