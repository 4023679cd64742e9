#include "corvane/test/temp_home.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvane::test {
namespace {

std::filesystem::path make_temp_dir(const char* prefix) {
  auto base = std::filesystem::temp_directory_path();
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  char* made = ::mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::path(made);
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (previous_)
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

TempHome::TempHome() : root_(make_temp_dir("corvane-home")) {
  launcher_.emplace("CORVANE_LAUNCHER_HOME", launcher_home().string());
  game_.emplace("CORVANE_HOME", game_home().string());
  location_.emplace("CORVANE_LAUNCHER_LOCATION_FILE", location_file().string());
  // Nothing a test runs may reach the real user's data folders.
  data_.emplace("XDG_DATA_HOME", (root_ / "xdg-data").string());
  config_.emplace("XDG_CONFIG_HOME", (root_ / "xdg-config").string());
}

TempHome::~TempHome() {
  launcher_.reset();
  game_.reset();
  location_.reset();
  data_.reset();
  config_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::map<std::string, std::optional<std::string>> TempHome::environment() const {
  return {
      {"CORVANE_LAUNCHER_HOME", launcher_home().string()},
      {"CORVANE_HOME", game_home().string()},
      {"CORVANE_LAUNCHER_LOCATION_FILE", location_file().string()},
      {"XDG_DATA_HOME", (root_ / "xdg-data").string()},
      {"XDG_CONFIG_HOME", (root_ / "xdg-config").string()},
  };
}

TempDir::TempDir() : path_(make_temp_dir("corvane-test")) {}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("could not write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    auto rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_symlink()        ? "link:" + fs::read_symlink(it->path()).string()
               : it->is_regular_file() ? "file:" + read_file(it->path())
                                       : "folder";
  }
  return out;
}

}  // namespace corvane::test
