#pragma once

// World folders for tests: a real gzip level.dat written by our NBT writer, the game's
// session.lock held by a Java program (FileChannel.tryLock, as the game takes it) or by a
// flock holder, and ZIP files read back with Python's zipfile.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "corvane/core/gzip.hpp"
#include "corvane/core/nbt.hpp"
#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::test::worlds {

inline nbt::NbtValue compound(std::initializer_list<std::pair<std::string, nbt::NbtValue>> items) {
  nbt::Compound c;
  for (const auto& [key, value] : items) c.insert_or_assign(nbt::to_units(key), value);
  return c;
}

inline nbt::NbtValue text(std::string_view s) { return nbt::to_units(s); }

inline std::string gzip(std::string_view bytes) { return corvane::gzip::compress(bytes, 6); }

inline std::string nbt_bytes(const nbt::NbtValue& root) {
  auto bytes = nbt::write_root({nbt::Units(), root}, nbt::standard_limits);
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::string();
}

// A world folder with a gzip level.dat holding `data` as its Data compound.
inline std::filesystem::path make_world(const std::filesystem::path& saves, const std::string& folder,
                                        const nbt::NbtValue& data) {
  const auto path = saves / folder;
  write_file(path / "level.dat", gzip(nbt_bytes(compound({{"Data", data}}))));
  return path;
}

inline nbt::NbtValue level(std::string_view name, std::int64_t last_played) {
  return compound({{"LevelName", text(name)}, {"LastPlayed", nbt::NbtValue(last_played)}});
}

// Holds the file's lock as the game does, until destroyed.
class LockHolder {
 public:
  enum class Kind { java, flock };

  LockHolder(Kind kind, const std::filesystem::path& lock_file) {
    if (kind == Kind::java) {
      classes_ = std::make_unique<TempDir>();
      write_file(
          classes_->path() / "Hold.java",
          "import java.nio.channels.FileChannel;\n"
          "import java.nio.file.*;\n"
          "public class Hold {\n"
          "  public static void main(String[] a) throws Exception {\n"
          "    FileChannel c = FileChannel.open(Path.of(a[0]), StandardOpenOption.CREATE, StandardOpenOption.WRITE);\n"
          "    System.out.println(c.tryLock() == null ? \"busy\" : \"locked\");\n"
          "    Thread.sleep(600000);\n"
          "  }\n"
          "}\n");
      auto compiled =
          run_program("/usr/bin/javac", {"-d", classes_->path().string(), (classes_->path() / "Hold.java").string()});
      EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
      process_ = std::make_unique<BackgroundProcess>(
          "/usr/bin/java", std::vector<std::string>{"-cp", classes_->path().string(), "Hold", lock_file.string()});
    } else {
      process_ = std::make_unique<BackgroundProcess>(
          "/usr/bin/python3", std::vector<std::string>{"-c",
                                                       "import fcntl, sys, time\n"
                                                       "f = open(sys.argv[1], 'a')\n"
                                                       "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                                       "print('locked', flush=True)\n"
                                                       "time.sleep(600)\n",
                                                       lock_file.string()});
    }
    held_ = process_->wait_for_line("locked");
  }
  bool held() const { return held_; }

 private:
  std::unique_ptr<TempDir> classes_;
  std::unique_ptr<BackgroundProcess> process_;
  bool held_ = false;
};

inline std::string kind_name(LockHolder::Kind kind) { return kind == LockHolder::Kind::java ? "java" : "flock"; }

// The archive as Python's zipfile reads it: one line per entry, in archive order:
// "name size method date create_system external_attr zip64", then "ok" when every CRC
// matches.
inline std::string python_zip_listing(const std::filesystem::path& zip) {
  auto run = run_program("/usr/bin/python3",
                         {"-c",
                          "import sys, zipfile\n"
                          "z = zipfile.ZipFile(sys.argv[1])\n"
                          "for i in z.infolist():\n"
                          "    zip64 = b'\\x01\\x00' in i.extra[:2]\n"
                          "    print(i.filename, i.file_size, i.compress_type, '%04d-%02d-%02d' % i.date_time[:3],\n"
                          "          i.create_system, i.external_attr, zip64)\n"
                          "print('ok' if z.testzip() is None else 'bad')\n",
                          zip.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.out;
}

}  // namespace corvane::test::worlds
