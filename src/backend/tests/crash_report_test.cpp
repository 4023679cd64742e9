#include "backend/crash_report.hpp"

#include <gtest/gtest.h>

namespace corvane::crash_report {
namespace {

TEST(CrashReport, DescriptionIsTheBlockAfterItsLine) {
  struct Case {
    const char* label;
    std::string report;
    std::optional<std::string> description;
  };
  const std::string head = "---- Minecraft Crash Report ----\n// Oops.\n\nTime: 2026-01-01\n";
  for (const Case& c : std::vector<Case>{
           {"exception above a trace",
            head + "Description: Rendering overlay\n\njava.lang.IllegalStateException: bad\n\tat a.b(C.java:1)\n",
            "java.lang.IllegalStateException: bad"},
           {"two lines joined, CR LF and Unicode spaces trimmed",
            head + "Description: x\r\n \r\n  first line \u00a0\r\n\u2003second\r\n\r\nnot taken\r\n",
            "first line second"},
           {"no Description line", head + "java.lang.Error\n", std::nullopt},
           {"the word must begin the line", head + " Description: x\njava.lang.Error\n", std::nullopt},
           {"an exact Description: line", head + "Description:\nwhy\n", "why"},
           {"nothing after it", head + "Description: x\n\n\n", std::nullopt},
           {"a tab-indented first line", head + "Description: x\n\tat a.b\n", std::nullopt},
       }) {
    EXPECT_EQ(description(c.report), c.description) << c.label;
  }
}

}  // namespace
}  // namespace corvane::crash_report
