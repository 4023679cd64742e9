#pragma once

#include <string>
#include <string_view>

namespace corvane::loaders {

// A failed download as the user reads it: the address, a space, the reason.
std::string url_error(std::string_view url, std::string_view error);

}  // namespace corvane::loaders
