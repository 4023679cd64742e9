#include "corvane/core/prepared_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#include "corvane/base/files.hpp"
#include "corvane/platform/process.hpp"
#include "corvane/base/text.hpp"

namespace corvane::prepared_files {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t format_version = 2;
constexpr std::size_t chunk_files = 512;
constexpr std::size_t output_buffer_size = 8 * 1024;

std::uint64_t round_up8(std::uint64_t n) { return (n + 7) & ~std::uint64_t{7}; }

bool inside(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

std::expected<void, std::string> walk(const fs::path& folder, const std::string& prefix, const fs::path& root,
                                      std::vector<PreparedFile>& files) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return {};
    return std::unexpected(fmt::format("Could not list {}: {}", folder.string(), ec.message()));
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    const std::string file_name = path.filename().string();
    if (!text::valid_utf8(file_name)) return std::unexpected(fmt::format("{} is not UTF-8", path.string()));
    std::string name = fmt::format("{}/{}", prefix, file_name);

    const fs::file_status own = it->symlink_status(ec);
    if (ec) return std::unexpected(fmt::format("Could not read {}: {}", path.string(), ec.message()));
    fs::path source = path;
    if (fs::is_symlink(own)) {
      // A link is taken only to a file inside the walked folder: never to a folder
      // (a loop could recurse without end) and never out of the folder.
      const fs::path target = fs::canonical(path, ec);
      if (ec) return std::unexpected(fmt::format("Could not read {}: {}", path.string(), ec.message()));
      const fs::file_status status = fs::status(target, ec);
      if (ec) return std::unexpected(fmt::format("Could not read {}: {}", path.string(), ec.message()));
      if (!fs::is_regular_file(status) || !inside(root, target)) continue;
      source = target;
    } else if (fs::is_directory(own)) {
      auto walked = walk(path, name, root, files);
      if (!walked) return walked;
      continue;
    } else if (!fs::is_regular_file(own)) {
      continue;
    }
    if (name.ends_with(".ogg")) continue;
    const auto size = fs::file_size(source, ec);
    if (ec) return std::unexpected(fmt::format("Could not read {}: {}", path.string(), ec.message()));
    files.push_back(PreparedFile{std::move(name), source, size});
  }
  if (ec) return std::unexpected(fmt::format("Could not list {}: {}", folder.string(), ec.message()));
  return {};
}

// Output through one small buffer; large pieces go straight to the file.
class BufferedFile {
 public:
  explicit BufferedFile(int fd) : fd_(fd) { buffer_.reserve(output_buffer_size); }

  std::expected<void, std::string> write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() <= output_buffer_size) {
      buffer_.append(bytes);
      return {};
    }
    if (auto flushed = flush(); !flushed) return flushed;
    if (bytes.size() >= output_buffer_size) return write_all(bytes);
    buffer_.append(bytes);
    return {};
  }

  template <class T>
  std::expected<void, std::string> put(T value) {
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) value = std::byteswap(value);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    return write(std::string_view(bytes, sizeof(T)));
  }

  std::expected<void, std::string> pad_to8(std::uint64_t length) {
    static constexpr char zeros[8] = {};
    return write(std::string_view(zeros, round_up8(length) - length));
  }

  std::expected<void, std::string> flush() {
    auto written = write_all(buffer_);
    buffer_.clear();
    return written;
  }

 private:
  std::expected<void, std::string> write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(fmt::format("Could not write the data file: {}", std::strerror(errno)));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  int fd_;
  std::string buffer_;
};

// Removes temporary files of earlier runs whose writer is gone; a writer that still
// runs keeps its file.
std::expected<std::vector<std::pair<std::size_t, std::string>>, std::string> read_worker(
    std::span<const PreparedFile> chunk, std::atomic<std::size_t>& next) {
  std::vector<std::pair<std::size_t, std::string>> read;
  for (;;) {
    const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
    if (index >= chunk.size()) return read;
    auto content = read_checked(chunk[index]);
    if (!content) return std::unexpected(std::move(content.error()));
    read.emplace_back(index, std::move(*content));
  }
}

std::expected<void, std::string> write_contents(int fd, const fs::path& folder, const std::string& folder_path,
                                                const std::string& json, const std::vector<PreparedFile>& files,
                                                std::size_t thread_count) {
  BufferedFile out(fd);
  const std::uint64_t count = files.size();
  if (count > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(fmt::format("{} holds too many files to pack", folder.string()));
  std::uint64_t names_length = 0;
  for (const auto& file : files) names_length += file.name.size();

  const std::uint64_t p1 = round_up8(40 + folder_path.size());
  const std::uint64_t p2 = round_up8(p1 + json.size());
  const std::uint64_t p3 = p2 + 24 * count;
  const std::uint64_t data_start = round_up8(p3 + names_length);

  if (auto r = out.write(std::string_view("CVDATA\0\0", 8)); !r) return r;
  if (auto r = out.put(format_version); !r) return r;
  if (auto r = out.put(static_cast<std::uint32_t>(count)); !r) return r;
  if (auto r = out.put(static_cast<std::uint64_t>(folder_path.size())); !r) return r;
  if (auto r = out.put(static_cast<std::uint64_t>(json.size())); !r) return r;
  if (auto r = out.put(names_length); !r) return r;
  if (auto r = out.write(folder_path); !r) return r;
  if (auto r = out.pad_to8(40 + folder_path.size()); !r) return r;
  if (auto r = out.write(json); !r) return r;
  if (auto r = out.pad_to8(p1 + json.size()); !r) return r;

  std::uint64_t name_offset = 0;
  std::uint64_t content_offset = data_start;
  for (const auto& file : files) {
    // Name offsets and lengths are 32-bit: a larger name table cannot be described.
    if (name_offset > std::numeric_limits<std::uint32_t>::max() ||
        file.name.size() > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(fmt::format("The file names of {} are too long to pack", folder.string()));
    if (auto r = out.put(static_cast<std::uint32_t>(name_offset)); !r) return r;
    if (auto r = out.put(static_cast<std::uint32_t>(file.name.size())); !r) return r;
    if (auto r = out.put(content_offset); !r) return r;
    if (auto r = out.put(file.size); !r) return r;
    name_offset += file.name.size();
    content_offset += file.size;
  }
  for (const auto& file : files)
    if (auto r = out.write(file.name); !r) return r;
  if (auto r = out.pad_to8(p3 + names_length); !r) return r;

  for (std::size_t begin = 0; begin < files.size(); begin += chunk_files) {
    const std::span<const PreparedFile> chunk(files.data() + begin, std::min(chunk_files, files.size() - begin));
    std::vector<std::string> contents;
    if (thread_count < 2) {
      contents.reserve(chunk.size());
      for (const auto& file : chunk) {
        auto content = read_checked(file);
        if (!content) return std::unexpected(std::move(content.error()));
        contents.push_back(std::move(*content));
      }
    } else {
      auto read = read_prepared(thread_count, chunk);
      if (!read) return std::unexpected(std::move(read.error()));
      contents = std::move(*read);
    }
    for (const auto& content : contents)
      if (auto r = out.write(content); !r) return r;
  }
  return out.flush();
}

}  // namespace

std::expected<void, std::string> collect_files(const fs::path& folder, std::string_view prefix,
                                               std::vector<PreparedFile>& files) {
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return {};
    return std::unexpected(fmt::format("Could not read {}: {}", folder.string(), ec.message()));
  }
  // A sub-folder that is itself a link could lead out of the prepared folder.
  if (fs::is_symlink(own)) return {};
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return std::unexpected(fmt::format("Could not read {}: {}", folder.string(), ec.message()));
  return walk(folder, std::string(prefix), root, files);
}

std::expected<std::string, std::string> read_checked(const PreparedFile& file) {
  auto content = files::read_raw(file.path, file.size);
  if (!content && content.error().kind != files::ReadError::Kind::too_large)
    return std::unexpected(fmt::format("{}: {}", file.path.string(), content.error().reason));
  if (!content || content->size() != file.size) return std::unexpected(fmt::format("{} changed", file.path.string()));
  return std::move(*content);
}

std::expected<std::vector<std::string>, std::string> read_prepared(std::size_t thread_count,
                                                                   std::span<const PreparedFile> chunk) {
  struct Outcome {
    std::expected<std::vector<std::pair<std::size_t, std::string>>, std::string> result;
    bool stopped = true;
  };
  thread_count = std::max<std::size_t>(thread_count, 1);
  std::atomic<std::size_t> next{0};
  std::vector<Outcome> outcomes(thread_count);
  std::optional<std::string> start_failure;
  std::size_t started = 0;
  {
    std::vector<std::jthread> readers;
    readers.reserve(thread_count);
    try {
      for (std::size_t t = 0; t < thread_count; ++t) {
        readers.emplace_back([&chunk, &next, &outcome = outcomes[t]] {
          try {
            outcome.result = read_worker(chunk, next);
            outcome.stopped = false;
          } catch (...) {
            // Left as stopped: the chunk fails with "a reader stopped".
          }
        });
        ++started;
      }
    } catch (const std::system_error& e) {
      start_failure = fmt::format("Could not start a reader: {}", e.what());
    }
  }  // every reader has ended here
  if (start_failure) return std::unexpected(std::move(*start_failure));
  std::vector<std::string> slots(chunk.size());
  for (std::size_t t = 0; t < started; ++t) {
    auto& outcome = outcomes[t];
    if (outcome.stopped) return std::unexpected(std::string("a reader stopped"));
    if (!outcome.result) return std::unexpected(std::move(outcome.result.error()));
    for (auto& [index, content] : *outcome.result) slots[index] = std::move(content);
  }
  return slots;
}

std::expected<void, std::string> write_prepared(const fs::path& folder, std::size_t thread_count) {
  // The prepared client's resource list: some MiB.
  auto json = files::read(folder / resources_file_name, 256 << 20);
  if (!json) return std::unexpected(std::move(json.error()));

  std::error_code ec;
  const fs::path canonical = fs::canonical(folder, ec);
  if (ec) return std::unexpected(fmt::format("Could not resolve {}: {}", folder.string(), ec.message()));

  std::vector<PreparedFile> found;
  for (const char* prefix : {"data", "assets", "worldgen/structure"}) {
    auto collected = collect_files(folder / prefix, prefix, found);
    if (!collected) return collected;
  }
  std::sort(found.begin(), found.end(), [](const PreparedFile& a, const PreparedFile& b) { return a.name < b.name; });

  // The writer also removes the temporary files of earlier runs that were killed mid-write.
  return files::write_atomic_with(
      folder / data_file_name,
      [&](int fd) { return write_contents(fd, folder, canonical.string(), *json, found, thread_count); },
      {.temp_name = fmt::format("{}.{{pid}}.tmp", data_file_name)});
}

}  // namespace corvane::prepared_files
