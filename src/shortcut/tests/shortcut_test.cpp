#include "shortcut/shortcut.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/test/child_process.hpp"
#include "corvane/test/temp_home.hpp"

namespace corvane::shortcut {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Reads an Exec value back as a desktop would: the string escapes, the field codes, then the
// quoted arguments.
std::vector<std::string> parse_exec(const std::string& value) {
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      unescaped += value[++i];
    } else if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') {
      unescaped += '%';
      ++i;
    } else {
      unescaped += value[i];
    }
  }
  std::vector<std::string> args;
  std::optional<std::string> current;
  bool quoted = false;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    char c = unescaped[i];
    if (quoted) {
      if (c == '\\' && i + 1 < unescaped.size()) {
        current->push_back(unescaped[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        current->push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
      if (!current) current.emplace();
    } else if (c == ' ') {
      if (current) args.push_back(*current);
      current.reset();
    } else {
      if (!current) current.emplace();
      current->push_back(c);
    }
  }
  if (current) args.push_back(*current);
  return args;
}

std::string key(const std::string& text, const std::string& name) {
  auto at = text.find("\n" + name + "=");
  if (at == std::string::npos) return {};
  at += name.size() + 2;
  return text.substr(at, text.find('\n', at) - at);
}

void expect_valid(const fs::path& file) {
  auto check = test::run_program("/usr/bin/desktop-file-validate", {file.string()});
  EXPECT_EQ(check.exit_code, 0) << file << "\n" << check.out << check.err;
  EXPECT_EQ(check.out, "") << file;
}

TEST(ExecValue, ArgumentsSurviveQuotingEscapingAndFieldCodes) {
  const std::vector<std::string> ids = {"plain", "with space", "say \"hi\"", "100% done", R"(back\slash)",
                                        "$HOME `x`", "%f", " lead"};
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    auto value = exec_value({"/opt/my apps/corvane-launcher", "play", "--instance", id});
    ASSERT_TRUE(value);
    EXPECT_EQ(parse_exec(*value),
              (std::vector<std::string>{"/opt/my apps/corvane-launcher", "play", "--instance", id}));
  }
  EXPECT_EQ(*exec_value({"a%b\\c"}), R"("a%%b\\\\c")");
  for (const std::string& bad : std::vector<std::string>{"line\nbreak", std::string("nul\0x", 5), "tab\there", "del\x7f"}) {
    EXPECT_FALSE(exec_value({bad}));
    EXPECT_FALSE(string_value(bad));
  }
  EXPECT_EQ(*string_value(R"( a\b)"), R"(\sa\\b)");
}

TEST(ShortcutFileName, ForbiddenCharactersBecomeDashesAndEmptyNamesAnInstance) {
  EXPECT_EQ(shortcut_file_name("My: World?", "desktop"), "My- World- (Corvane).desktop");
  EXPECT_EQ(shortcut_file_name("  ..Big.. ", "desktop"), "Big (Corvane).desktop");
  EXPECT_EQ(shortcut_file_name("...", "desktop"), "Instance (Corvane).desktop");
  EXPECT_EQ(shortcut_file_name("a\xC2\x85" "b", "desktop"), "a-b (Corvane).desktop");
}

class Desktop : public test::HomeTest {
 protected:
  Desktop()
      : desktop_("CORVANE_LAUNCHER_DESKTOP", (home.root() / "Desktop").string()),
        trash_("CORVANE_LAUNCHER_TRASH", (home.root() / "trash").string()),
        exec_("CORVANE_LAUNCHER_DESKTOP_EXEC", std::nullopt) {}
  fs::path desktop() const { return home.root() / "Desktop"; }
  fs::path trash() const { return home.root() / "trash"; }
  test::ScopedEnv desktop_, trash_, exec_;
};

TEST_F(Desktop, AnInstanceShortcutIsValidStartsItsInstanceAndReplacesItsOldOne) {
  const std::string id = R"(odd "id" 100% \ here)";
  const fs::path program = home.root() / "my apps" / "corvane-launcher";
  auto made = create_instance_shortcut(program, id, "Old Name");
  ASSERT_TRUE(made) << made.error();
  ASSERT_EQ(made->size(), 1u);
  EXPECT_EQ(made->front(), desktop() / "Old Name (Corvane).desktop");
  expect_valid(made->front());
  const std::string text = test::read_file(made->front());
  EXPECT_EQ(parse_exec(key(text, "Exec")), (std::vector<std::string>{program.string(), "play", "--instance", id}));
  EXPECT_EQ(find_instance_shortcuts(id), *made);
  EXPECT_TRUE(find_instance_shortcuts("odd").empty());

  // Renamed: the new shortcut is made and the old one goes to the trash.
  auto renamed = create_instance_shortcut(program, id, "New Name");
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(find_instance_shortcuts(id), *renamed);
  EXPECT_TRUE(fs::exists(trash() / "Old Name (Corvane).desktop"));

  auto removed = remove_instance_shortcut(id);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, *renamed);
  EXPECT_TRUE(find_instance_shortcuts(id).empty());
  EXPECT_TRUE(remove_instance_shortcut(id)->empty());
}

TEST_F(Desktop, AClashIsRefusedBeforeAnyOldShortcutIsTrashed) {
  const fs::path program = home.root() / "corvane-launcher";
  ASSERT_TRUE(create_instance_shortcut(program, "a", "First"));
  test::write_file(desktop() / "Second (Corvane).desktop", "[Desktop Entry]\nName=someone else's\n");
  auto refused = create_instance_shortcut(program, "a", "Second");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Second (Corvane).desktop is already on the desktop, and isn't this instance's shortcut.");
  EXPECT_EQ(find_instance_shortcuts("a"), std::vector<fs::path>{desktop() / "First (Corvane).desktop"});
  EXPECT_FALSE(fs::exists(trash()));
  EXPECT_FALSE(create_instance_shortcut(program, "bad\nid", "Third"));
  EXPECT_FALSE(fs::exists(desktop() / "Third (Corvane).desktop"));
}

TEST_F(Desktop, TheMenuEntryIsValidWrittenOnceAndRemovedTwice) {
  test::ScopedEnv data("XDG_DATA_HOME", (home.root() / "data").string());
  const fs::path program = home.root() / "odd $place \"x\"" / "corvane-launcher";
  auto first = install_menu_entry(program);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(*first);
  const fs::path entry = home.root() / "data" / "applications" / "corvane-launcher.desktop";
  expect_valid(entry);
  expect_valid(home.root() / "data" / "applications" / "corvane.desktop");
  const std::string text = test::read_file(entry);
  EXPECT_EQ(parse_exec(key(text, "Exec")), std::vector<std::string>{program.string()});
  EXPECT_EQ(key(text, "TryExec"), program.string());
  EXPECT_EQ(install_menu_entry(program), false);
  ASSERT_TRUE(remove_menu_entry());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(remove_menu_entry());
}

}  // namespace
}  // namespace corvane::shortcut
