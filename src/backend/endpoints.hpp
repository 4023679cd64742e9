#pragma once

#include <string>
#include <string_view>

namespace corvane::endpoints {

// A remote service's address: the real one by default, replaced by an environment variable
// (tests point these at servers on 127.0.0.1). Every service address of the program is
// declared here and listed in the README.
struct Endpoint {
  std::string_view variable;
  std::string_view default_url;
};

// The address in force, without a trailing slash.
std::string url(const Endpoint& endpoint);

}  // namespace corvane::endpoints
