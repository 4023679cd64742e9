#include "backend/endpoints.hpp"

#include <cstdlib>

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

}  // namespace corvane::endpoints
