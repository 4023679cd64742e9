#pragma once

// Game builds made on this computer from a developer's own checkout of the client
// ("developer-{digest}" version folders holding developer.json with the checkout's commit),
// and what tells them apart in labels.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::developer_install {

// The checked `revision` of <version folder>/developer.json: 40 hexadecimal digits of
// either case, as written.
std::expected<std::string, std::string> read_developer_record(const std::filesystem::path& version_folder);

// imported.json of an "imported-..." version: the build it was made on and its file.
struct ImportedRecord {
  std::string base;
  std::string file;
};
std::optional<ImportedRecord> read_imported_record(std::string_view version);

// The name begins with "developer-", or the version was imported from a developer build.
bool is_developer_build(std::string_view version);

// "Local unsigned developer build · {commit} · {id}" for a developer build, the commit read
// from its base ("Unknown commit" when that fails); nothing for any other build.
std::optional<std::string> build_label(std::string_view version);

}  // namespace corvane::developer_install
