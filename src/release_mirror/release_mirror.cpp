#include "release_mirror/release_mirror.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "corvane/base/digest.hpp"
#include "i18n/i18n.hpp"
#include "release_mirror/maker.hpp"
#include "corvane/base/text.hpp"

namespace corvane {

namespace {

bool path_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.' || c == '/' || c == '_';
}

}  // namespace

std::optional<DigestLine> parse_digest_line(std::string_view line) {
  auto first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = line.find(' ', first + 1);
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) return std::nullopt;
  auto sha = line.substr(0, first);
  auto size_text = line.substr(first + 1, second - first - 1);
  auto path = line.substr(second + 1);
  if (sha.size() != 64 || !text::all_hex(sha, text::HexCase::lower)) return std::nullopt;
  if (size_text.size() - (size_text.starts_with('+') ? 1 : 0) > 20) return std::nullopt;
  auto parsed_size = text::parse_u64(size_text);
  if (!parsed_size) return std::nullopt;
  std::uint64_t size = *parsed_size;
  if (path.empty() || !std::all_of(path.begin(), path.end(), path_byte)) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    auto slash = rest.find('/');
    auto segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  return DigestLine{std::string(path), std::string(sha), size};
}

}  // namespace corvane

namespace corvane::release_mirror {

std::string_view built_in_digest_list() {
  static constexpr std::string_view list =
#include "release_mirror/data/pinned_digests.inc"
      ;
  return list;
}

const std::vector<BuiltInRelease>& built_in_releases() {
  static const std::vector<BuiltInRelease> rows = [] {
    static constexpr std::string_view text =
#include "release_mirror/data/built_in_releases.inc"
        ;
    std::vector<BuiltInRelease> out;
    auto json = nlohmann::json::parse(text, nullptr, false);
    // A malformed table is a broken build; it counts as empty, so nothing is trusted by it.
    if (!json.is_array()) return out;
    for (const auto& row : json) {
      if (!row.is_object()) continue;
      auto text_of = [&](const char* key) { return row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string(); };
      out.push_back({text_of("github_name"), text_of("tag"), text_of("checksums"), text_of("signature_file"),
                     text_of("signature"), text_of("published_at")});
    }
    return out;
  }();
  return rows;
}

std::optional<std::string> mirror_path_for_url(std::string_view url) {
  struct Family {
    std::string prefix;
    std::string_view path;
    std::string_view suffix;
  };
  const Family families[] = {
      {maker::mods_pages_prefix(), "mods/pages/", ""},
      {maker::mods_releases_prefix(), "mods/releases/", ""},
      {maker::mixins_archive_prefix(), "source/corvane-mixins/", ".tar.gz"},
      {maker::client_archive_prefix(), "source/corvane/", ".tar.gz"},
  };
  for (const auto& family : families) {
    if (!url.starts_with(family.prefix)) continue;
    auto rest = url.substr(family.prefix.size());
    if (rest.empty() || rest.find('#') != std::string_view::npos) continue;
    return fmt::format("{}{}{}", family.path, rest, family.suffix);
  }
  return std::nullopt;
}

std::optional<PinnedFile> pinned_digest_for_url(std::string_view list, std::string_view url) {
  std::optional<std::string_view> version;
  if (auto q = url.find('?'); q != std::string_view::npos) {
    auto query = url.substr(q + 1);
    if (!query.starts_with("v=")) return std::nullopt;
    version = query.substr(2);
    url = url.substr(0, q);
  }
  auto path = mirror_path_for_url(url);
  if (!path) return std::nullopt;
  while (!list.empty()) {
    auto end = list.find('\n');
    auto line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto parsed = parse_digest_line(line);
    if (!parsed || parsed->path != *path) continue;
    if (version && (version->size() > 64 || !std::string_view(parsed->sha256).starts_with(*version))) continue;
    return PinnedFile{parsed->path, parsed->sha256, parsed->size};
  }
  return std::nullopt;
}

std::string too_long_message(std::string_view url, std::uint64_t cap) {
  return fmt::format("{} on Corvane's download mirror is longer than {} bytes, so nothing from it was installed.", url,
                     cap);
}

std::string mismatch_message(std::string_view url) {
  return i18n::format(
      "{url} is not that file of the build this launcher knows by its tag, so nothing from Corvane's download mirror "
      "was installed.",
      {{"url", std::string(url)}});
}

std::expected<std::size_t, std::string> MemoryReader::read(std::span<char> buffer) {
  std::size_t n = std::min(buffer.size(), bytes_.size() - at_);
  std::memcpy(buffer.data(), bytes_.data() + at_, n);
  at_ += n;
  return n;
}

std::expected<std::size_t, std::string> CappedReader::read(std::span<char> buffer) {
  if (buffer.empty()) return 0;
  std::size_t ask = remaining_ == 0 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer.size()));
  auto got = inner_->read(buffer.subspan(0, ask));
  if (!got) return got;
  if (*got <= remaining_) {
    remaining_ -= *got;
    return got;
  }
  return std::unexpected(too_long_message(url_, limit_));
}

struct VerifyingReader::State {
  digest::Hasher hasher{digest::Algorithm::sha256};
  bool finished = false;
};

VerifyingReader::VerifyingReader(std::unique_ptr<Reader> inner, std::string sha256, std::string url)
    : expected_(std::move(sha256)), url_(std::move(url)), state_(std::make_unique<State>()), inner_(std::move(inner)) {}

VerifyingReader::~VerifyingReader() = default;

std::expected<std::size_t, std::string> VerifyingReader::read(std::span<char> buffer) {
  if (done_) return 0;
  if (!state_->finished) {
    auto got = inner_->read(buffer);
    if (!got) return got;
    if (*got > 0) {
      state_->hasher.update(std::string_view(buffer.data(), *got));
      return got;
    }
    state_->finished = true;
    if (state_->hasher.finish_hex() == expected_) {
      done_ = true;
      return 0;
    }
  }
  return std::unexpected(mismatch_message(url_));
}

std::unique_ptr<Reader> checking_reader(std::unique_ptr<Reader> inner, std::string sha256, std::uint64_t cap,
                                        std::string url) {
  auto capped = std::make_unique<CappedReader>(std::move(inner), cap, url);
  return std::make_unique<VerifyingReader>(std::move(capped), std::move(sha256), std::move(url));
}

std::expected<std::string, std::string> read_to_end(Reader& reader, std::uint64_t limit) {
  std::string out;
  char buffer[65536];
  while (out.size() < limit) {
    auto room = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - out.size()));
    auto got = reader.read(std::span<char>(buffer, room));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    out.append(buffer, *got);
  }
  return out;
}

std::expected<std::unique_ptr<Reader>, std::string> open_verified(std::unique_ptr<Reader> body,
                                                                  const ExpectedContent& expected, std::string url) {
  if (const auto* exact = std::get_if<Exact>(&expected)) {
    auto checked = fetch_small_file(*body, exact->bytes, url);
    if (!checked) return std::unexpected(checked.error());
    return std::make_unique<MemoryReader>(std::move(*checked));
  }
  const auto& digest = std::get<Digest>(expected);
  return checking_reader(std::move(body), digest.sha256, release_file_cap, std::move(url));
}

std::expected<std::string, std::string> check_small_file(std::string fetched, std::string_view known,
                                                         std::string_view url) {
  if (fetched != known) return std::unexpected(mismatch_message(url));
  return fetched;
}

std::expected<std::string, std::string> fetch_small_file(Reader& body, std::string_view known, std::string_view url) {
  auto bytes = read_to_end(body, known.size() + 1);
  if (!bytes) return std::unexpected("Download interrupted: " + bytes.error());
  return check_small_file(std::move(*bytes), known, url);
}

std::expected<std::string, std::string> check_bytes(std::string bytes, const ExpectedContent& expected,
                                                    std::string_view url) {
  if (const auto* exact = std::get_if<Exact>(&expected)) return check_small_file(std::move(bytes), exact->bytes, url);
  if (digest::sha256_hex(bytes) != std::get<Digest>(expected).sha256) return std::unexpected(mismatch_message(url));
  return bytes;
}

}  // namespace corvane::release_mirror
