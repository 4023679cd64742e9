#pragma once

#include <string>
#include <string_view>

// The maker's addresses that the mirror rules work with, built from the endpoints in force.
namespace corvane::maker {

inline constexpr std::string_view organisation = "corvane";
inline constexpr std::string_view client_repository = "corvane";
inline constexpr std::string_view mods_repository = "corvane-mods";
inline constexpr std::string_view mixins_repository = "corvane-mixins";

// The four address families of files the download mirror may copy, each ending in "/".
std::string mods_pages_prefix();       // the mods site's folder on its pages host
std::string mods_releases_prefix();    // release downloads of the mods repository
std::string mixins_archive_prefix();   // tar.gz source archives of the mixins tool
std::string client_archive_prefix();   // tar.gz source archives of the game client

// The GitHub API root followed by "/repos/", the client's repository and "/".
std::string client_api_prefix();
// The client repository's page on the GitHub site (what the mirror gate asks).
std::string client_repository_page();
// Release downloads of the client's repository on the GitHub site, ending in "/".
std::string client_release_download_prefix();
// The built-in address of the mod registry's index.
std::string default_index_url();

}  // namespace corvane::maker
