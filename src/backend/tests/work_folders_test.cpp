#include "backend/work_folders.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane::backend {
namespace {

TEST(WorkFolders, PidOfAName) {
  const std::string hex = "0123456789abcdef0123456789ABCDEF";
  struct Case {
    std::string name;
    std::optional<std::uint32_t> pid;
  } cases[] = {
      {"12345-" + hex, 12345u},
      {"+7-" + hex, 7u},
      {"4294967295-" + hex, 4294967295u},
      {"4294967296-" + hex, std::nullopt},
      {"12345-0123", std::nullopt},
      {"12345-" + hex + "0", std::nullopt},
      {"12345-" + hex.substr(0, 31) + "g", std::nullopt},
      {"abc-" + hex, std::nullopt},
      {"-" + hex, std::nullopt},
      {"+-" + hex, std::nullopt},
      {"12345" + hex, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(work_folder_pid(c.name), c.pid) << c.name;
}

}  // namespace
}  // namespace corvane::backend
