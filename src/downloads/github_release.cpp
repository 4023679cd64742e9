#include <fmt/format.h>

#include "corvane/base/text.hpp"
#include "downloads/downloads.hpp"
#include "release_mirror/maker.hpp"

namespace corvane::downloads {

std::string github_release_download_url(std::string_view tag, std::string_view file_name) {
  return fmt::format("{}{}/{}", maker::client_release_download_prefix(), text::percent_encode_query(tag),
                     text::percent_encode_query(file_name));
}

}  // namespace corvane::downloads
