#include "corvane/test/fake_github.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "corvane/base/digest.hpp"

namespace corvane::test {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* repository = "/corvane/corvane";

}  // namespace

std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  struct archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  struct Sink {
    std::string bytes;
  } sink;
  auto write = [](struct archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
    static_cast<Sink*>(data)->bytes.append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
  };
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_open(writer, &sink, nullptr, write, nullptr) != ARCHIVE_OK)
    throw std::runtime_error("archive_write_open failed");
  for (const auto& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case TarEntry::Kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
        break;
      case TarEntry::Kind::folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case TarEntry::Kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.bytes.c_str());
        break;
      case TarEntry::Kind::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.bytes.c_str());
        break;
      case TarEntry::Kind::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
    }
    if (archive_write_header(writer, entry) != ARCHIVE_OK) throw std::runtime_error("archive_write_header failed");
    if (e.kind == TarEntry::Kind::file && !e.bytes.empty()) archive_write_data(writer, e.bytes.data(), e.bytes.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return sink.bytes;
}

std::string fake_client_program() {
  return std::string(
             "\x7f"
             "ELF\x02\x01\x01",
             7) +
         std::string(57, '\0') + "corvane";
}

std::string client_archive(const std::optional<std::string>& folder) {
  std::string prefix = folder ? *folder + "/" : "";
  std::vector<TarEntry> entries;
  if (folder) entries.push_back({*folder + "/", "", TarEntry::Kind::folder, 0755});
  entries.push_back({prefix + "corvane-client", fake_client_program(), TarEntry::Kind::file, 0755});
  entries.push_back({prefix + "assets/readme.txt", "assets\n", TarEntry::Kind::file, 0644});
  return make_tar_gz(entries);
}

FakeGithub::FakeGithub(TempDir& keys) : key_file_(keys.path() / "release-keys.txt") {
  write_file(key_file_, "# test key\n" + key_.public_base64() + "\n");
  refresh_list();
}

std::map<std::string, std::optional<std::string>> FakeGithub::environment() const {
  return {{"CORVANE_GITHUB_API_URL", server_.base_url()},
          {"CORVANE_GITHUB_SITE_URL", server_.base_url()},
          {"CORVANE_GITHUB_RAW_URL", server_.base_url()},
          {"CORVANE_GITHUB_MIRROR", ""},
          {"CORVANE_RELEASE_MIRROR", ""},
          {"CORVANE_GITHUB_TOKEN", std::nullopt},
          {"CORVANE_TEST_RELEASE_KEY_FILE", key_file_.string()}};
}

std::string FakeGithub::download_path(const std::string& tag, const std::string& name) const {
  return fmt::format("{}/releases/download/{}/{}", repository, tag, name);
}

std::string FakeGithub::sha256_of(const std::string& tag, const std::string& name) const {
  return digests_.at({tag, name});
}

void FakeGithub::publish(const Release& release) {
  std::erase_if(releases_, [&](const Release& r) { return r.tag == release.tag; });
  releases_.push_back(release);
  std::string sums;
  for (const auto& [name, bytes] : release.assets) {
    std::string digest = digest::sha256_hex(bytes);
    digests_[{release.tag, name}] = digest;
    sums += fmt::format("{}  {}\n", digest, name);
    server_.add_file(download_path(release.tag, name), bytes);
  }
  const std::string signed_name = release.signed_name.empty() ? release.tag : release.signed_name;
  std::string signature = key_.sign_base64(fmt::format("corvane release {}\n", signed_name) + sums) + "\n";
  for (const char* file : {"SHA256SUMS", "SHA256SUMS.sig", "SHA256SUMS.v2.sig"})
    server_.remove(download_path(release.tag, file));
  if (release.signing != Signing::none) {
    server_.add_file(download_path(release.tag, "SHA256SUMS"), sums);
    server_.add_file(
        download_path(release.tag, release.signing == Signing::stable ? "SHA256SUMS.sig" : "SHA256SUMS.v2.sig"),
        signature);
  }
  refresh_list();
}

void FakeGithub::set_tag_refs(const std::string& prefix, const std::vector<std::string>& tags) {
  json refs = json::array();
  for (const auto& tag : tags) refs.push_back({{"ref", "refs/tags/" + tag}});
  server_.add_file(fmt::format("/repos{}/git/matching-refs/tags/{}", repository, prefix), refs.dump(), ETag::strong,
                   "application/json");
}

void FakeGithub::unlist(const std::string& tag) {
  unlisted_.push_back(tag);
  refresh_list();
}

void FakeGithub::set_links_record(std::string text) {
  server_.add_file(std::string(repository) + "/main/launcher/links.json", std::move(text));
}

void FakeGithub::replace_asset(const std::string& tag, const std::string& name, std::string bytes) {
  server_.add_file(download_path(tag, name), std::move(bytes));
}

void FakeGithub::refresh_list() {
  json list = json::array();
  for (const auto& release : releases_) {
    json assets = json::array();
    for (const auto& [name, bytes] : release.assets)
      assets.push_back({{"name", name},
                        {"size", bytes.size()},
                        {"browser_download_url", "https://example.invalid/elsewhere/" + name}});
    json object = {{"tag_name", release.tag},
                   {"name", release.title},
                   {"draft", release.draft},
                   {"prerelease", release.prerelease},
                   {"published_at", release.published_at},
                   {"body", release.notes},
                   {"assets", assets}};
    server_.add_file(fmt::format("/repos{}/releases/tags/{}", repository, release.tag), object.dump(), ETag::strong,
                     "application/json");
    if (std::find(unlisted_.begin(), unlisted_.end(), release.tag) == unlisted_.end())
      list.push_back(std::move(object));
  }
  const std::string path = fmt::format("/repos{}/releases", repository);
  if (!page_size_) {
    server_.add_file(path, list.dump(), ETag::strong, "application/json");
    return;
  }
  // Pages as GitHub serves them: the newest release first, "page" counts from 1, at most the
  // page size a page.
  std::reverse(list.begin(), list.end());
  server_.add_handler("GET", path, [list, size = page_size_](const httplib::Request& req, httplib::Response& res) {
    std::size_t page = req.has_param("page") ? std::stoul(req.get_param_value("page")) : 1;
    json slice = json::array();
    for (std::size_t i = (page - 1) * size; i < list.size() && i < page * size; ++i) slice.push_back(list[i]);
    res.set_content(slice.dump(), "application/json");
  });
}

void FakeGithub::set_page_size(std::size_t size) {
  page_size_ = size;
  refresh_list();
}

}  // namespace corvane::test
