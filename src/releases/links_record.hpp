#pragma once

// The launcher links record as the maker publishes it now: launcher/links.json of the
// client repository's main branch, over the built-in record.

#include <string>

#include "backend/launcher_links.hpp"

namespace corvane::releases {

// The address of the published record.
std::string links_record_url();

// Never fails: any problem with the fetch gives the built-in record.
Links fetch_links_record();

}  // namespace corvane::releases
