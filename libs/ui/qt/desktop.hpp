#pragma once

#include <corvane/ui/desktop.hpp>

#include <string>
#include <vector>

namespace corvane::ui::qt {

class QtClipboard final : public Clipboard {
 public:
  void write_text(const std::string& text) override;
  std::optional<std::string> read_text() override;
  bool write_image(const ClipboardImage& image) override;
  std::optional<ClipboardImage> read_image() override;
};

// Qt's native dialogs (QtWidgets). They need the window's application; in an offscreen run
// there is none and every dialog answers as cancelled.
class QtDialogs final : public Dialogs {
 public:
  std::vector<std::filesystem::path> open_files(const OpenFileRequest& request) override;
  std::optional<std::filesystem::path> pick_folder(const FolderRequest& request) override;
  std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) override;
  int warn(const WarningPrompt& prompt) override;
  // Web addresses only (http and https): another scheme could start any program.
  bool open_url(const std::string& url) override;
  // Opens the folder that holds the path in the file manager.
  bool reveal_in_folder(const std::filesystem::path& path) override;
};

// Only web addresses are handed to the desktop.
bool is_web_url(const std::string& url);
// Dialog filters as Qt writes them: "Modpacks (*.mrpack *.zip);;All files (*)".
std::string qt_filter(const std::vector<FileFilter>& filters);
// The system's preferred UI languages, most preferred first ("de-DE", "en-US").
std::vector<std::string> system_languages();

}  // namespace corvane::ui::qt
