#include <corvane/test/child_process.hpp>
#include <corvane/test/temp_home.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace corvane::ui {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

void write(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << content;
}

TEST(QtIncludeCheck, RefusesQtHeadersOutsideTheQtFolder) {
  struct Case {
    std::string file;
    std::string include;
    bool refused;
  };
  for (const Case& c : {Case{"libs/ui/qt/painter.cpp", "#include <QPainter>", false},
                        Case{"src/pages/home.cpp", "#include <QPainter>", true},
                        Case{"libs/ui/src/layout.cpp", "#include <QtGui/QImage>", true},
                        Case{"platform/linux/x.cpp", "  #  include \"qglobal.h\"", true},
                        Case{"src/cli/cli.cpp", "#include <QuickSort.hpp>\n#include <queue>", false}}) {
    test::TempDir tree;
    write(tree.path() / c.file, c.include + "\nint x;\n");
    auto r =
        test::run_program(CORVANE_CMAKE_COMMAND, {"-DROOT=" + tree.path().string(), "-P", CORVANE_UI_CHECK_SCRIPT});
    EXPECT_EQ(r.exit_code != 0, c.refused) << c.file << ": " << r.err;
    if (c.refused)
      EXPECT_THAT(r.err, HasSubstr(c.file));
    else
      EXPECT_THAT(r.err, Not(HasSubstr("include one")));
  }
}

}  // namespace
}  // namespace corvane::ui
