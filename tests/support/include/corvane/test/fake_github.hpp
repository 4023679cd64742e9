#pragma once

// A stand-in for GitHub on 127.0.0.1: the REST API's release list and release by tag of the
// maker's release repository, and the release downloads with their SHA256SUMS signed at test
// time by a fresh key that the launcher is told to trust (test builds only).

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/test/http_server.hpp"
#include "corvane/test/signing.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::test {

// One entry of a tar.gz fixture.
struct TarEntry {
  enum class Kind { file, folder, symlink, hardlink, fifo };
  std::string name;
  std::string bytes;  // the contents of a file, the target of a link
  Kind kind = Kind::file;
  unsigned mode = 0644;
};
std::string make_tar_gz(const std::vector<TarEntry>& entries);

// A tiny program the install accepts as the Linux client: an ELF header and some bytes.
std::string fake_client_program();
// A release archive holding `corvane-client` (executable) inside the folder `folder`
// (none: at the top).
std::string client_archive(const std::optional<std::string>& folder = std::string("corvane"));

class FakeGithub {
 public:
  static constexpr const char* linux_archive = "corvane-linux-x86_64.tar.gz";

  enum class Signing { stable, v2, none };
  struct Release {
    std::string tag;
    std::string title;
    std::string published_at = "2026-11-22T14:05:00Z";
    std::string notes = "Notes\r\n";
    bool prerelease = false;
    bool draft = false;
    std::map<std::string, std::string> assets;  // name → bytes
    Signing signing = Signing::stable;
    // The name the signature binds (the dated name of a Nightly); the tag when empty.
    std::string signed_name;
  };

  explicit FakeGithub(TempDir& keys);

  TestServer& server() { return server_; }
  // The GitHub API and site pointed at this server, the mirrors off, the test key trusted.
  std::map<std::string, std::optional<std::string>> environment() const;

  // Publishes a release (replacing one of the same tag): its assets, SHA256SUMS of them and
  // the signature file its signing names.
  void publish(const Release& release);
  // Serves other bytes for an asset than those SHA256SUMS names.
  void replace_asset(const std::string& tag, const std::string& name, std::string bytes);
  std::string sha256_of(const std::string& tag, const std::string& name) const;
  std::string download_path(const std::string& tag, const std::string& name) const;
  // Answers the API's matching refs of the tags that begin with `prefix`.
  void set_tag_refs(const std::string& prefix, const std::vector<std::string>& tags);
  // Takes a release out of the list; it stays reachable by its tag.
  void unlist(const std::string& tag);
  // Serves the release list in pages of this many releases (the "page" query counts from 1),
  // as GitHub does beyond its page size.
  void set_page_size(std::size_t size);
  // Serves launcher/links.json of the client repository's main branch.
  void set_links_record(std::string text);

 private:
  void refresh_list();

  TestServer server_;
  SigningKey key_;
  std::filesystem::path key_file_;
  std::vector<Release> releases_;
  std::vector<std::string> unlisted_;
  std::size_t page_size_ = 0;
  std::map<std::pair<std::string, std::string>, std::string> digests_;
};

}  // namespace corvane::test
