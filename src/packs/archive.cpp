#include "packs/archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "corvane/base/text.hpp"

namespace corvane::packs {

void Archive::Close::operator()(zip* archive) const { zip_discard(archive); }

std::expected<Archive, std::string> Archive::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("not a regular file"));
  }
  int error = 0;
  zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error);
  if (!archive) {
    ::close(fd);
    zip_error_t z;
    zip_error_init_with_code(&z, error);
    std::string text = zip_error_strerror(&z);
    zip_error_fini(&z);
    return std::unexpected(text);
  }
  Archive out;
  out.archive_.reset(archive);
  return out;
}

bool Archive::has(std::string_view name) const {
  return zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_ENC_GUESS) >= 0;
}

std::expected<std::string, std::string> Archive::read(std::string_view name, std::uint64_t cap) const {
  const zip_int64_t index = zip_name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0) return std::unexpected(std::string(zip_strerror(archive_.get())));
  zip_file_t* file = zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0);
  if (!file) return std::unexpected(std::string(zip_strerror(archive_.get())));
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < cap) {
    const auto want = std::min<std::uint64_t>(sizeof buffer, cap - bytes.size());
    const zip_int64_t got = zip_fread(file, buffer, want);
    if (got < 0) {
      std::string text = zip_file_strerror(file);
      zip_fclose(file);
      return std::unexpected(text);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  zip_fclose(file);
  return bytes;
}

std::expected<std::vector<std::string>, std::string> Archive::names() const {
  const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  std::vector<std::string> out;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!name) return std::unexpected(std::string(zip_strerror(archive_.get())));
    out.emplace_back(name);
  }
  return out;
}

namespace {

// nlohmann's own DOM builder, refused beyond the depth limit. Its parser keeps its nesting
// on the heap, so only this counter stands between an outside file and a deep tree.
template <class Json>
class LimitedSax : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;
  using Base::Base;
  bool start_object(std::size_t n) { return ++depth_ <= kMaxDepth && Base::start_object(n); }
  bool start_array(std::size_t n) { return ++depth_ <= kMaxDepth && Base::start_array(n); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }

 private:
  static constexpr int kMaxDepth = 128;
  int depth_ = 0;
};

}  // namespace

template <class Json>
std::optional<Json> parse_outside_json(std::string_view text) {
  Json out;
  LimitedSax<Json> sax(out, false);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
  if (!ok || sax.is_errored()) return std::nullopt;
  return out;
}

std::optional<std::string> read_head(const std::filesystem::path& path, std::uint64_t cap) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string bytes(std::min<std::uint64_t>(cap, static_cast<std::uint64_t>(st.st_size)), '\0');
    std::size_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
      auto got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        failed = true;
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (!failed) {
      bytes.resize(done);
      out = std::move(bytes);
    }
  }
  ::close(fd);
  return out;
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::optional<std::string> utf8_name(const std::filesystem::path& path) {
  std::string name = path.filename().native();
  if (name.empty() || !text::valid_utf8(name)) return std::nullopt;
  return name;
}

template std::optional<nlohmann::json> parse_outside_json<nlohmann::json>(std::string_view);
template std::optional<nlohmann::ordered_json> parse_outside_json<nlohmann::ordered_json>(std::string_view);

}  // namespace corvane::packs
