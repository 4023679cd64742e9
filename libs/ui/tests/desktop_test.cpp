// Clipboard offscreen, dialog filters and addresses, and the scripted dialogs.
#include <corvane/ui/testing/harness.hpp>

#include "desktop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace corvane::ui {
namespace {

using ::testing::ElementsAre;

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Clipboard, TextAndPicturesRoundTripOffscreen) {
  testing::Harness h{10, 10};  // the offscreen application
  qt::QtClipboard clipboard;
  clipboard.write_text("corvane-launcher --version ✓");
  EXPECT_EQ(clipboard.read_text(), "corvane-launcher --version ✓");

  auto png = file_bytes(CORVANE_TEST_DATA_DIR "/checker.png");
  ASSERT_FALSE(png.empty());
  ASSERT_TRUE(clipboard.write_image({ClipboardImage::Format::png, png}));
  auto back = clipboard.read_image();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->format, ClipboardImage::Format::png);
  EXPECT_THAT(std::vector<std::uint8_t>(back->bytes.begin(), back->bytes.begin() + 4),
              ElementsAre(0x89, 'P', 'N', 'G'));

  // A JPEG goes in as a picture and comes back as PNG, the one form the clipboard hands out.
  auto jpeg = file_bytes(CORVANE_TEST_DATA_DIR "/checker.jpg");
  ASSERT_FALSE(jpeg.empty());
  clipboard.write_text("not a picture");
  ASSERT_TRUE(clipboard.write_image({ClipboardImage::Format::jpeg, jpeg}));
  auto from_jpeg = clipboard.read_image();
  ASSERT_TRUE(from_jpeg.has_value());
  EXPECT_EQ(from_jpeg->format, ClipboardImage::Format::png);
  EXPECT_THAT(std::vector<std::uint8_t>(from_jpeg->bytes.begin(), from_jpeg->bytes.begin() + 4),
              ElementsAre(0x89, 'P', 'N', 'G'));

  // Bytes that are no picture of the named format leave the clipboard alone.
  EXPECT_FALSE(clipboard.write_image({ClipboardImage::Format::jpeg, png}));
  EXPECT_FALSE(clipboard.write_image({ClipboardImage::Format::png, {1, 2, 3}}));
  EXPECT_TRUE(clipboard.read_image().has_value());
}

TEST(Desktop, OnlyWebAddressesGoToTheDesktop) {
  for (const char* ok : {"https://example.org/mods?id=1", "http://127.0.0.1:8080/"})
    EXPECT_TRUE(qt::is_web_url(ok)) << ok;
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "steam://run/1", "https://", "/tmp/x", ""})
    EXPECT_FALSE(qt::is_web_url(bad)) << bad;
}

TEST(Desktop, FiltersAreWrittenAsQtReadsThem) {
  EXPECT_EQ(qt::qt_filter({{"Modpacks", {"mrpack", "zip"}}, {"All files", {}}}),
            "Modpacks (*.mrpack *.zip);;All files (*)");
}

TEST(Dialogs, TheScriptedFakeAnswersInOrderAndNotesWhatWasAsked) {
  ScriptedDialogs d;
  d.answer_files({"/tmp/a.mrpack", "/tmp/b.mrpack"}).answer_warning(0).answer_folder(std::nullopt);
  Dialogs& dialogs = d;
  EXPECT_THAT(dialogs.open_files({.title = "Import a modpack"}), ElementsAre("/tmp/a.mrpack"));  // one asked for
  EXPECT_EQ(dialogs.warn({.title = "Delete instance?", .first = "Delete", .second = "Keep"}), 0);
  EXPECT_EQ(dialogs.pick_folder({.title = "Data folder"}), std::nullopt);
  EXPECT_TRUE(d.all_answered());
  EXPECT_TRUE(d.unexpected().empty());

  // Unscripted: cancelled, and noted.
  EXPECT_EQ(dialogs.warn({.title = "Quit?"}), 1);
  d.answer_save("/tmp/log.txt");
  EXPECT_TRUE(dialogs.open_files({.title = "Pick a picture"}).empty());
  EXPECT_THAT(d.unexpected(),
              ElementsAre("warn \"Quit?\" without an answer", "open \"Pick a picture\" where save was due"));
  ASSERT_EQ(d.asked().size(), 5u);
  EXPECT_EQ(d.asked()[1].kind, "warn");
}

}  // namespace
}  // namespace corvane::ui
