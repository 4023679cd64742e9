#include <corvane/ui/desktop.hpp>

namespace corvane::ui {

ScriptedDialogs& ScriptedDialogs::answer_files(std::vector<std::filesystem::path> paths) {
  script_.emplace_back("open", Answer(std::in_place_index<0>, std::move(paths)));
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answer_folder(std::optional<std::filesystem::path> folder) {
  script_.emplace_back("folder", Answer(std::in_place_index<1>, std::move(folder)));
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answer_save(std::optional<std::filesystem::path> file) {
  script_.emplace_back("save", Answer(std::in_place_index<1>, std::move(file)));
  return *this;
}

ScriptedDialogs& ScriptedDialogs::answer_warning(int choice) {
  script_.emplace_back("warn", Answer(std::in_place_index<2>, choice));
  return *this;
}

std::optional<ScriptedDialogs::Answer> ScriptedDialogs::take(const std::string& kind, const std::string& title) {
  asked_.push_back({kind, title});
  if (script_.empty() || script_.front().first != kind) {
    unexpected_.push_back(kind + " \"" + title + "\"" +
                          (script_.empty() ? " without an answer" : " where " + script_.front().first + " was due"));
    return std::nullopt;
  }
  Answer a = std::move(script_.front().second);
  script_.pop_front();
  return a;
}

std::vector<std::filesystem::path> ScriptedDialogs::open_files(const OpenFileRequest& r) {
  auto a = take("open", r.title);
  if (!a) return {};
  auto paths = std::get<std::vector<std::filesystem::path>>(std::move(*a));
  if (!r.multiple && paths.size() > 1) paths.resize(1);
  return paths;
}

std::optional<std::filesystem::path> ScriptedDialogs::pick_folder(const FolderRequest& r) {
  auto a = take("folder", r.title);
  return a ? std::get<std::optional<std::filesystem::path>>(std::move(*a)) : std::nullopt;
}

std::optional<std::filesystem::path> ScriptedDialogs::save_file(const SaveFileRequest& r) {
  auto a = take("save", r.title);
  return a ? std::get<std::optional<std::filesystem::path>>(std::move(*a)) : std::nullopt;
}

int ScriptedDialogs::warn(const WarningPrompt& p) {
  auto a = take("warn", p.title);
  return a ? std::get<int>(*a) : 1;
}

bool ScriptedDialogs::open_url(const std::string& url) {
  asked_.push_back({"url", url});
  return true;
}

bool ScriptedDialogs::reveal_in_folder(const std::filesystem::path& path) {
  asked_.push_back({"reveal", path.string()});
  return true;
}

}  // namespace corvane::ui
