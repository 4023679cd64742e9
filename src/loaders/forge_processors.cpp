#include <fmt/format.h>

#include <cstdint>

#include "corvane/base/text.hpp"
#include "corvane/platform/captured_run.hpp"
#include "loaders/forge_install.hpp"

namespace corvane::forge_install {

namespace {

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string path_text(const std::filesystem::path& path) { return text::lossy_utf8(path.string()); }

// Lines as the failure text shows them: "\n" ends a line, a "\r" before it goes, and a final
// "\n" starts no further line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

struct Output {
  std::filesystem::path file;
  std::string sha1;
};

struct Processor {
  std::string name;
  std::filesystem::path jar;
  std::vector<std::filesystem::path> classpath;
  std::vector<std::string> arguments;
  std::vector<Output> outputs;
};

bool runs_on_client(const Json& entry) {
  auto sides = entry.find("sides");
  if (sides == entry.end() || !sides->is_array()) return true;
  for (const auto& side : *sides)
    if (side.is_string() && side.get_ref<const std::string&>() == "client") return true;
  return false;
}

std::string processor_name(std::string_view coordinate) {
  const auto first = coordinate.find(':');
  if (first == std::string_view::npos) return std::string(coordinate);
  const auto second = coordinate.find(':', first + 1);
  return std::string(coordinate.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                    : second - first - 1));
}

// An output named by a processor: written by downloaded code, so it must stay in the game root
// however the text was built (a "..", an absolute path or a link on the way out).
std::expected<std::filesystem::path, std::string> output_inside(const std::filesystem::path& game_root,
                                                                const std::string& value) {
  std::error_code ec;
  const auto root = std::filesystem::weakly_canonical(game_root, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", path_text(game_root), ec.message()));
  std::filesystem::path file(value);
  if (file.is_relative()) file = game_root / file;
  const auto resolved = std::filesystem::weakly_canonical(file, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", value, ec.message()));
  auto inside = resolved.lexically_relative(root);
  if (resolved == root || inside.empty() || *inside.begin() == ".." || inside.is_absolute())
    return std::unexpected(
        fmt::format("A processor's output {} lies outside the game folder {}", in_quotes(value), path_text(root)));
  return resolved;
}

std::expected<std::vector<Processor>, std::string> selected_processors(const Json& profile,
                                                                       const DataVariables& variables,
                                                                       const std::filesystem::path& game_root) {
  const auto libraries = game_root / "libraries";
  std::vector<Processor> selected;
  auto list = profile.find("processors");
  if (list == profile.end() || !list->is_array()) return selected;
  for (const auto& entry : *list) {
    if (!entry.is_object() || !runs_on_client(entry)) continue;
    auto jar = entry.find("jar");
    if (jar == entry.end() || !jar->is_string()) return std::unexpected(std::string("A processor names no jar"));
    Processor processor;
    if (auto outputs = entry.find("outputs"); outputs != entry.end() && outputs->is_object()) {
      for (const auto& [key, value] : outputs->items()) {
        if (!value.is_string()) return std::unexpected(std::string("A processor's output has no sha1"));
        auto file = resolve_value(key, variables, libraries);
        if (!file) return std::unexpected(file.error());
        auto inside = output_inside(game_root, *file);
        if (!inside) return std::unexpected(inside.error());
        auto sha1 = resolve_value(value.get<std::string>(), variables, libraries);
        if (!sha1) return std::unexpected(sha1.error());
        processor.outputs.push_back({*inside, *sha1});
      }
    }
    if (auto classpath = entry.find("classpath"); classpath != entry.end() && classpath->is_array()) {
      for (const auto& element : *classpath) {
        if (!element.is_string()) return std::unexpected(std::string("Bad processor classpath"));
        auto file = library_file(libraries, element.get<std::string>());
        if (!file) return std::unexpected(file.error());
        processor.classpath.push_back(*file);
      }
    }
    if (auto args = entry.find("args"); args != entry.end() && args->is_array()) {
      for (const auto& element : *args) {
        if (!element.is_string()) return std::unexpected(std::string("Bad processor argument"));
        auto value = resolve_value(element.get<std::string>(), variables, libraries);
        if (!value) return std::unexpected(value.error());
        processor.arguments.push_back(std::move(*value));
      }
    }
    processor.name = processor_name(jar->get<std::string>());
    auto file = library_file(libraries, jar->get<std::string>());
    if (!file) return std::unexpected(file.error());
    processor.jar = *file;
    selected.push_back(std::move(processor));
  }
  return selected;
}

std::expected<std::string, std::string> main_class(const std::filesystem::path& jar) {
  auto archive = Archive::open(jar);
  if (!archive) return std::unexpected(archive.error());
  auto manifest = read_archive_entry(*archive, "META-INF/MANIFEST.MF", 16 * 1024 * 1024);
  if (!manifest) return std::unexpected(fmt::format("{}: no readable META-INF/MANIFEST.MF", path_text(jar)));
  for (const auto& line : lines_of(text::lossy_utf8(*manifest)))
    if (line.size() >= 11 && line.starts_with("Main-Class:")) return std::string(text::trim(line.substr(11)));
  return std::unexpected(fmt::format("{} names no Main-Class", path_text(jar)));
}

}  // namespace

std::expected<std::filesystem::path, std::string> library_file(const std::filesystem::path& libraries,
                                                               std::string_view coordinate) {
  auto path = loaders::maven_path(coordinate);
  if (!path) return std::unexpected(path.error());
  auto relative = mojang::checked_relative_path(*path, "the installer's processors");
  if (!relative) return std::unexpected(relative.error());
  return libraries / *relative;
}

std::expected<std::string, std::string> resolve_value(std::string_view text, const DataVariables& variables,
                                                      const std::filesystem::path& libraries) {
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') return std::string(text.substr(1, text.size() - 2));
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    auto file = library_file(libraries, text.substr(1, text.size() - 2));
    if (!file) return std::unexpected(file.error());
    return path_text(*file);
  }
  std::string out;
  std::size_t at = 0;
  while (true) {
    const auto open = text.find('{', at);
    if (open == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    const auto close = text.find('}', open);
    if (close == std::string_view::npos) return std::unexpected(fmt::format("Bad processor argument {}", in_quotes(text)));
    const std::string name(text.substr(open + 1, close - open - 1));
    auto value = variables.find(name);
    if (value == variables.end())
      return std::unexpected(fmt::format("A processor needs {{{}}}, which the installer lacks", name));
    out.append(text.substr(at, open - at));
    out.append(value->second);
    at = close + 1;
  }
}

std::expected<DataVariables, std::string> processor_data(const Json& profile, const Archive& installer,
                                                         std::string_view minecraft_version,
                                                         const std::filesystem::path& game_root,
                                                         const std::filesystem::path& scratch) {
  const auto libraries = game_root / "libraries";
  DataVariables variables{
      {"SIDE", "client"},
      {"MINECRAFT_JAR",
       path_text(game_root / "versions" / std::string(minecraft_version) / fmt::format("{}.jar", minecraft_version))},
      {"MINECRAFT_VERSION", std::string(minecraft_version)},
      {"ROOT", path_text(game_root)},
      {"INSTALLER", path_text(installer.path())},
      {"LIBRARY_DIR", path_text(libraries)},
  };
  auto data = profile.find("data");
  if (data == profile.end() || !data->is_object()) return variables;
  for (const auto& [key, entry] : data->items()) {
    if (!entry.is_object()) continue;
    auto client = entry.find("client");
    if (client == entry.end() || !client->is_string()) continue;
    const auto& value = client->get_ref<const std::string&>();
    if (value.starts_with('/')) {
      auto bytes = read_archive_entry(installer, value);
      if (!bytes) return std::unexpected(fmt::format("The installer has no {}", value));
      std::string_view name = value;
      while (name.starts_with('/')) name.remove_prefix(1);
      auto relative = mojang::checked_relative_path(name, "the installer's data");
      if (!relative) return std::unexpected(relative.error());
      const auto file = scratch / *relative;
      if (auto written = sources::write_file(file, *bytes); !written) return std::unexpected(written.error());
      variables[key] = path_text(file);
      continue;
    }
    auto resolved = resolve_value(value, {}, libraries);
    if (!resolved) return std::unexpected(resolved.error());
    variables[key] = std::move(*resolved);
  }
  return variables;
}

std::expected<void, std::string> run_processors(const Json& profile, const DataVariables& variables,
                                                const ProcessorRun& run) {
  auto selected = selected_processors(profile, variables, run.game_root);
  if (!selected) return std::unexpected(selected.error());
  const std::size_t count = selected->size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto& processor = (*selected)[i];
    const bool done = !processor.outputs.empty() &&
                      std::all_of(processor.outputs.begin(), processor.outputs.end(), [](const Output& output) {
                        return sources::file_sha1(output.file) == output.sha1;
                      });
    if (done) continue;
    if (run.progress) run.progress(fmt::format("Patching Minecraft ({}/{}: {})", i + 1, count, processor.name));

    std::string classpath = path_text(processor.jar);
    // The class path separator of the platform the processors run on.
    for (const auto& file : processor.classpath) {
      classpath += ':';
      classpath += path_text(file);
    }
    auto main = main_class(processor.jar);
    if (!main) return std::unexpected(main.error());
    std::vector<std::string> args{"-cp", classpath, *main};
    args.insert(args.end(), processor.arguments.begin(), processor.arguments.end());

    platform::CapturedRun options;
    options.working_folder = run.game_root;
    options.cancel = run.cancel;
    // Generous: a patch of the whole game takes a minute on a slow machine.
    options.time_limit = std::chrono::minutes(30);
    auto result = platform::run_captured(run.java, args, options);
    if (!result) return std::unexpected(fmt::format("{}: {}", path_text(run.java), result.error()));
    if (result->cancelled) return std::unexpected(std::string(downloads::cancel_text));
    if (result->timed_out || result->exit_code != 0) {
      std::string status;
      if (result->timed_out)
        status = "stopped after 30 minutes";
      else if (result->signal != 0)
        status = fmt::format("signal: {}", result->signal);
      else
        status = fmt::format("exit code: {}", result->exit_code);
      auto lines = lines_of(text::lossy_utf8(result->err) + text::lossy_utf8(result->out));
      const std::size_t from = lines.size() > 12 ? lines.size() - 12 : 0;
      std::string tail;
      for (std::size_t l = from; l < lines.size(); ++l) {
        if (l > from) tail += '\n';
        tail += lines[l];
      }
      return std::unexpected(fmt::format("{} failed ({}):\n{}", processor.name, status, tail));
    }
    for (const auto& output : processor.outputs) {
      auto sha1 = sources::file_sha1(output.file);
      if (sha1 == output.sha1) continue;
      std::error_code ignored;
      std::filesystem::remove(output.file, ignored);
      return std::unexpected(fmt::format("{} made {} with sha1 {}, not {}", processor.name, path_text(output.file),
                                         sha1.value_or("(missing)"), output.sha1));
    }
  }
  return {};
}

}  // namespace corvane::forge_install
