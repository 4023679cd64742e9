#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace corvane::test {

// Sets an environment variable for the life of this object, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// A fresh temporary data home: the launcher root, the game root and the location file
// all point into it (through the environment) until the object is destroyed, which
// removes the folder.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path launcher_home() const { return root_ / "launcher"; }
  std::filesystem::path game_home() const { return root_ / "game"; }
  std::filesystem::path location_file() const { return root_ / "location" / "location.json"; }
  // The variables a child process needs to use this home.
  std::map<std::string, std::optional<std::string>> environment() const;

 private:
  std::filesystem::path root_;
  std::optional<ScopedEnv> launcher_, game_, location_, data_, config_;
};

// A test fixture with its own data home.
class HomeTest : public ::testing::Test {
 protected:
  TempHome home;
};

// A fresh empty folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes a file (creating its folders) for a fixture.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// Every entry below a folder (relative path) with its kind and contents ("file:...",
// "link:<target>", "folder"), to prove a folder untouched.
std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root);

}  // namespace corvane::test
