#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::ui {

struct ClipboardImage {
  enum class Format : unsigned char { png, jpeg };
  Format format = Format::png;
  std::vector<std::uint8_t> bytes;  // the encoded file
};

// The system clipboard: text, and pictures as PNG or JPEG files.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void write_text(const std::string& text) = 0;
  virtual std::optional<std::string> read_text() = 0;
  // False when the bytes are no picture of their format.
  virtual bool write_image(const ClipboardImage& image) = 0;
  // A picture on the clipboard, encoded as PNG.
  virtual std::optional<ClipboardImage> read_image() = 0;
};

struct FileFilter {
  std::string name;                     // "Modpacks"
  std::vector<std::string> extensions;  // without dots: {"mrpack", "zip"}
};

struct OpenFileRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> directory;
  bool multiple = false;
};

struct FolderRequest {
  std::string title;
  std::optional<std::filesystem::path> directory;
};

struct SaveFileRequest {
  std::string title;
  std::string suggested_name;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> directory;
};

// A warning with two answers; the first is the default.
struct WarningPrompt {
  std::string title;
  std::string message;
  std::string detail;
  std::string first;
  std::string second;
};

// Native dialogs and what the desktop does for the program. Every answer may be "cancelled":
// no paths, no folder, or the second answer of a prompt closed another way.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::vector<std::filesystem::path> open_files(const OpenFileRequest& request) = 0;
  virtual std::optional<std::filesystem::path> pick_folder(const FolderRequest& request) = 0;
  virtual std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) = 0;
  // 0 for the first answer, 1 for the second (also when the prompt is closed).
  virtual int warn(const WarningPrompt& prompt) = 0;
  virtual bool open_url(const std::string& url) = 0;
  virtual bool reveal_in_folder(const std::filesystem::path& path) = 0;
};

// Answers dialogs from a script, for tests: each request takes the next answer, which must be of
// its kind; what was asked is kept. An unscripted or mismatched request is answered as cancelled
// and noted in `unexpected`.
class ScriptedDialogs final : public Dialogs {
 public:
  struct Asked {
    std::string kind;   // "open", "folder", "save", "warn", "url", "reveal"
    std::string title;  // or the URL, or the path
  };
  using Answer = std::variant<std::vector<std::filesystem::path>, std::optional<std::filesystem::path>, int, bool>;

  ScriptedDialogs& answer_files(std::vector<std::filesystem::path> paths);
  ScriptedDialogs& answer_folder(std::optional<std::filesystem::path> folder);  // none: cancelled
  ScriptedDialogs& answer_save(std::optional<std::filesystem::path> file);
  ScriptedDialogs& answer_warning(int choice);

  std::vector<std::filesystem::path> open_files(const OpenFileRequest& r) override;
  std::optional<std::filesystem::path> pick_folder(const FolderRequest& r) override;
  std::optional<std::filesystem::path> save_file(const SaveFileRequest& r) override;
  int warn(const WarningPrompt& p) override;
  bool open_url(const std::string& url) override;
  bool reveal_in_folder(const std::filesystem::path& path) override;

  const std::vector<Asked>& asked() const { return asked_; }
  const std::vector<std::string>& unexpected() const { return unexpected_; }
  bool all_answered() const { return script_.empty(); }

 private:
  std::optional<Answer> take(const std::string& kind, const std::string& title);
  std::deque<std::pair<std::string, Answer>> script_;
  std::vector<Asked> asked_;
  std::vector<std::string> unexpected_;
};

}  // namespace corvane::ui
