#include "loaders/loaders.hpp"

#include <fmt/format.h>

namespace corvane::loaders {

std::string url_error(std::string_view url, std::string_view error) { return fmt::format("{} {}", url, error); }

}  // namespace corvane::loaders
