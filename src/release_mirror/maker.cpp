#include "release_mirror/maker.hpp"

#include <fmt/format.h>

#include "backend/endpoints.hpp"

namespace corvane::maker {

namespace {
std::string site_repo(std::string_view repository) {
  return fmt::format("{}/{}/{}", endpoints::url(endpoints::github_site), organisation, repository);
}
}  // namespace

std::string mods_pages_prefix() { return endpoints::url(endpoints::mods_pages) + "/"; }
std::string mods_releases_prefix() { return site_repo(mods_repository) + "/releases/download/"; }
std::string mixins_archive_prefix() { return site_repo(mixins_repository) + "/tarball/"; }
std::string client_archive_prefix() { return site_repo(client_repository) + "/tarball/"; }

std::string client_api_prefix() {
  return fmt::format("{}/repos/{}/{}/", endpoints::url(endpoints::github_api), organisation, client_repository);
}
std::string client_repository_page() { return site_repo(client_repository); }
std::string client_release_download_prefix() { return site_repo(client_repository) + "/releases/download/"; }
std::string default_index_url() { return mods_pages_prefix() + "index.json"; }

}  // namespace corvane::maker
