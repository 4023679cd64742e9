#include "shortcut/shortcut.hpp"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <iterator>

#include "backend/self_update.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "corvane/platform/folders.hpp"
#include "corvane/platform/trash.hpp"

namespace corvane::shortcut {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view game_version = "26.3";

bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::string control_refusal(std::string_view text) {
  return fmt::format("{:?} holds a control character, which a desktop entry cannot carry", std::string(text));
}

std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each file only when its bytes differ, through a temporary sibling and a rename.
std::expected<bool, std::string> write_if_changed(const fs::path& file, std::string_view content) {
  if (auto there = read_text(file); there && *there == content) return false;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  fs::path temporary = file;
  temporary.replace_extension("corvane-tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    if (!out) return std::unexpected(std::string("could not write ") + temporary.string());
  }
  fs::rename(temporary, file, ec);
  if (ec) return std::unexpected(ec.message());
  return true;
}

struct MenuFile {
  fs::path path;
  std::string content;
};

// The scalable icon; the fixed-size pictures are drawn from it by the desktop.
constexpr std::string_view icon_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 64\">"
    "<rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"12\" fill=\"#1f2a44\"/>"
    "<path d=\"M44 20a16 16 0 1 0 0 24\" fill=\"none\" stroke=\"#f2b632\" stroke-width=\"7\" "
    "stroke-linecap=\"round\"/></svg>\n";

std::expected<std::vector<MenuFile>, std::string> menu_entry_files(const fs::path& data, const fs::path& program) {
  auto exec = exec_value({program.string()});
  if (!exec) return std::unexpected(exec.error());
  auto try_exec = string_value(program.string());
  if (!try_exec) return std::unexpected(try_exec.error());
  std::string launcher = fmt::format(
      "[Desktop Entry]\nType=Application\nName=Corvane\nGenericName=Game launcher\nComment=Install, prepare and play "
      "Corvane, Minecraft: Java Edition {} rewritten in Rust\nExec={}\nTryExec={}\nIcon=corvane\nTerminal=false\n"
      "Categories=Game;\nStartupWMClass=corvane-launcher\n",
      game_version, *exec, *try_exec);
  std::string client = fmt::format(
      "[Desktop Entry]\nType=Application\nName=Corvane\nComment=Minecraft: Java Edition {}, rewritten in Rust\n"
      "Exec=corvane-client\nIcon=corvane\nTerminal=false\nCategories=Game;\nStartupWMClass=corvane\nNoDisplay=true\n",
      game_version);
  return std::vector<MenuFile>{
      {data / "applications" / "corvane-launcher.desktop", std::move(launcher)},
      {data / "applications" / "corvane.desktop", std::move(client)},
      {data / "icons" / "hicolor" / "scalable" / "apps" / "corvane.svg", std::string(icon_svg)},
  };
}

std::string instance_line(std::string_view id) {
  auto value = string_value(id);
  return "X-Corvane-Instance=" + value.value_or(std::string(id));
}

}  // namespace

std::optional<fs::path> xdg_data_home() {
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return fs::path(d);
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> desktop_folder() {
  if (const char* d = std::getenv("CORVANE_LAUNCHER_DESKTOP"); d && *d) return fs::path(d);
  return platform::desktop_folder();
}

fs::path desktop_exec_path(const fs::path& program) {
  if (const char* e = std::getenv("CORVANE_LAUNCHER_DESKTOP_EXEC"); e && *e) return fs::path(e);
  if (auto image = backend::appimage_path()) return *image;
  return program;
}

std::string quote_desktop_exec(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::expected<std::string, std::string> exec_value(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& arg : args) {
    if (has_control(arg)) return std::unexpected(control_refusal(arg));
    if (!out.empty()) out += ' ';
    // Argument quoting first, then the string escaping of the key's value, then field codes.
    for (char c : quote_desktop_exec(arg)) {
      if (c == '\\') out += "\\\\";
      else if (c == '%') out += "%%";
      else out += c;
    }
  }
  return out;
}

std::expected<std::string, std::string> string_value(std::string_view text) {
  if (has_control(text)) return std::unexpected(control_refusal(text));
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') out += "\\\\";
    else if (i == 0 && text[i] == ' ') out += "\\s";
    else out += text[i];
  }
  return out;
}

std::expected<bool, std::string> install_menu_entry(const fs::path& program) {
  auto data = xdg_data_home();
  if (!data) return std::unexpected(std::string("No home folder to put the menu entry in."));
  auto files = menu_entry_files(*data, desktop_exec_path(program));
  if (!files) return std::unexpected(files.error());
  bool wrote = false;
  for (const auto& file : *files) {
    auto written = write_if_changed(file.path, file.content);
    if (!written) return std::unexpected(fmt::format("{}: {}", data->string(), written.error()));
    wrote = wrote || *written;
  }
  return wrote;
}

std::expected<void, std::string> remove_menu_entry() {
  auto data = xdg_data_home();
  if (!data) return std::unexpected(std::string("No home folder."));
  for (const fs::path& file : {*data / "applications" / "corvane-launcher.desktop",
                               *data / "applications" / "corvane.desktop",
                               *data / "icons" / "hicolor" / "scalable" / "apps" / "corvane.svg"}) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      return std::unexpected(fmt::format("{}: {}", data->string(), ec.message()));
  }
  return {};
}

std::vector<fs::path> menu_entry_paths() {
  auto data = xdg_data_home();
  if (!data) return {};
  auto files = menu_entry_files(*data, "corvane-launcher");
  std::vector<fs::path> out;
  if (files)
    for (const auto& file : *files) out.push_back(file.path);
  return out;
}

std::expected<void, std::string> write_launcher_entry(const fs::path& file, const fs::path& program) {
  auto files = menu_entry_files(file.parent_path(), desktop_exec_path(program));
  if (!files) return std::unexpected(files.error());
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  if (auto written = files::write_atomic(file, files->front().content); !written) return written;
  fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add, ec);
  return {};
}

std::string shortcut_file_name(std::string_view instance_name, std::string_view extension) {
  std::string stem;
  for (std::size_t i = 0; i < instance_name.size();) {
    const auto u = static_cast<unsigned char>(instance_name[i]);
    // C1 controls are two bytes in UTF-8: C2 80 .. C2 9F.
    if (u == 0xC2 && i + 1 < instance_name.size() && static_cast<unsigned char>(instance_name[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(instance_name[i + 1]) <= 0x9F) {
      stem += '-';
      i += 2;
      continue;
    }
    const char c = instance_name[i];
    stem += (u < 32 || u == 127 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) ? '-' : c;
    ++i;
  }
  auto trim = [&](std::string_view chars) {
    stem.erase(0, std::min(stem.size(), stem.find_first_not_of(chars)));
    auto last = stem.find_last_not_of(chars);
    stem.erase(last == std::string::npos ? 0 : last + 1);
  };
  trim(" \t\r\n\v\f");
  trim(".");
  if (stem.empty()) stem = "Instance";
  return fmt::format("{} (Corvane).{}", stem, extension);
}

bool is_instance_shortcut(const fs::path& path, std::string_view instance_id) {
  const std::string extension = path.extension().string();
  if (extension != ".desktop") return false;  // the only form made on this system
  auto text = read_text(path);
  if (!text) return false;
  const std::string wanted = instance_line(instance_id);
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line == wanted) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

std::vector<fs::path> list_instance_shortcuts(const fs::path& folder, std::string_view instance_id) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_instance_shortcut(it->path(), instance_id)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> find_instance_shortcuts(std::string_view instance_id) {
  auto folder = desktop_folder();
  return folder ? list_instance_shortcuts(*folder, instance_id) : std::vector<fs::path>{};
}

std::expected<std::vector<fs::path>, std::string> create_instance_shortcut(const fs::path& program,
                                                                          std::string_view instance_id,
                                                                          std::string_view instance_name) {
  auto folder = desktop_folder();
  if (!folder) return std::unexpected(std::string("This computer has no desktop folder."));
  const fs::path target = desktop_exec_path(program);
  const fs::path link = *folder / shortcut_file_name(instance_name, "desktop");
  auto exec = exec_value({target.string(), "play", "--instance", std::string(instance_id)});
  if (!exec) return std::unexpected(exec.error());
  auto try_exec = string_value(target.string());
  auto name = string_value(instance_name);
  auto id_line = string_value(instance_id);
  if (!try_exec || !name || !id_line)
    return std::unexpected(!try_exec ? try_exec.error() : !name ? name.error() : id_line.error());
  // The clash comes first: nothing moves to the trash when the new shortcut cannot be made.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(link, ec)) && !is_instance_shortcut(link, instance_id))
    return std::unexpected(fmt::format("{} is already on the desktop, and isn't this instance's shortcut.",
                                       link.filename().string()));
  for (const auto& old : list_instance_shortcuts(*folder, instance_id))
    if (old != link)
      if (auto trashed = platform::move_to_trash(old); !trashed) return std::unexpected(trashed.error());
  std::string content = fmt::format(
      "[Desktop Entry]\nType=Application\nName={}\nComment=Play {} in Corvane\nExec={}\nTryExec={}\nIcon=corvane\n"
      "Terminal=false\nCategories=Game;\nX-Corvane-Instance={}\n",
      *name, *name, *exec, *try_exec, *id_line);
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder->string(), ec.message()));
  if (auto written = files::write_atomic(link, content); !written) return std::unexpected(written.error());
  fs::permissions(link, fs::perms::owner_exec, fs::perm_options::add, ec);  // desktops trust executable entries
  return std::vector<fs::path>{link};
}

std::expected<std::vector<fs::path>, std::string> remove_instance_shortcut(std::string_view instance_id) {
  auto folder = desktop_folder();
  if (!folder) return std::unexpected(std::string("This computer has no desktop folder."));
  auto found = list_instance_shortcuts(*folder, instance_id);
  for (const auto& file : found)
    if (auto trashed = platform::move_to_trash(file); !trashed) return std::unexpected(trashed.error());
  return found;
}

}  // namespace corvane::shortcut
