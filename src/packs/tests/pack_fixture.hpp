#pragma once

// Real ZIP packs for tests, written with libzip.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test::packs {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entries whose name ends in "/" become folder entries.
inline void make_zip(const std::filesystem::path& path, const Entries& entries) {
  std::filesystem::create_directories(path.parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << error;
  for (const auto& [name, bytes] : entries) {
    if (name.ends_with('/')) {
      ASSERT_GE(zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

inline std::string mcmeta(const std::string& description) {
  return R"({"pack": {"pack_format": 15, "description": )" + description + "}}";
}

// A resource pack ZIP with the description (a JSON value).
inline std::filesystem::path resource_zip(const std::filesystem::path& path,
                                          const std::string& description = "\"A pack\"") {
  make_zip(path, {{"pack.mcmeta", mcmeta(description)}, {"assets/minecraft/x.txt", "x"}});
  return path;
}

inline std::filesystem::path data_zip(const std::filesystem::path& path, const std::string& description = "\"Data\"") {
  make_zip(path, {{"pack.mcmeta", mcmeta(description)}, {"data/x/recipe/a.json", "{}"}});
  return path;
}

// A Corvane shader pack archive with the manifest's id (and api when given).
inline std::filesystem::path cshader(const std::filesystem::path& path, const std::string& id,
                                     const std::string& extra = "") {
  make_zip(path, {{"corvane-shaders.toml", "id = \"" + id + "\"\n" + extra}, {"shaders/a.glsl", ""}});
  return path;
}

}  // namespace corvane::test::packs
