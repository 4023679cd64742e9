#include "cli/parser.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "corvane/base/assert.hpp"
#include "corvane/base/text.hpp"

namespace corvane::cli {

namespace {

std::string upper_id(std::string_view id) {
  std::string out(id);
  for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

std::string hyphenated(std::string_view id) {
  std::string out(id);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

}  // namespace

namespace {

// The reason an unsigned decimal number is refused, or nothing.
std::optional<std::string> number_reason(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return "cannot parse integer from empty string";
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return "invalid digit found in string";
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range || value > max) return "number too large to fit in target type";
  if (ec != std::errc() || end != text.data() + text.size()) return "invalid digit found in string";
  return std::nullopt;
}

std::string usage_line(const std::vector<const Command*>& path);

struct Failure {
  std::string message;
  bool with_usage = true;
};

std::string format_error(const Failure& f, const std::vector<const Command*>& path) {
  std::string out = "error: " + f.message + "\n\n";
  if (f.with_usage) out += "Usage: " + usage_line(path) + "\n\n";
  out += "For more information, try '--help'.\n";
  return out;
}

std::string positional_display(const Arg& a, bool in_usage) {
  std::string core = (in_usage && !a.is_required) ? "[" + a.value_name + "]" : "<" + a.value_name + ">";
  if (a.is_multiple) core += "...";
  return core;
}

std::string usage_line(const std::vector<const Command*>& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) out += (i ? " " : "") + path[i]->name;
  const Command& cmd = *path.back();
  out += " [OPTIONS]";  // every command has at least its help switch
  for (const Arg& a : cmd.args) {
    if (a.positional() || !a.is_required || a.is_hidden) continue;
    out += " " + a.display();
  }
  bool last_seen = false;
  for (const Arg& a : cmd.args) {
    if (!a.positional() || a.is_hidden) continue;
    if (a.is_last) {
      if (!last_seen) out += " --";
      last_seen = true;
      out += " " + positional_display(a, false);
    } else {
      out += " " + positional_display(a, true);
    }
  }
  if (!cmd.subcommands.empty()) out += " [COMMAND]";
  return out;
}

class Parser {
 public:
  Parser(const Command& root, const std::vector<std::string>& words) : root_(root), words_(words) {}

  std::expected<Matches, ParseExit> run() {
    Matches m;
    std::vector<const Command*> path{&root_};
    if (auto r = level(path, m); !r) return std::unexpected(r.error());
    return m;
  }

 private:
  const Command& root_;
  const std::vector<std::string>& words_;
  std::size_t i_ = 0;
  std::vector<const Arg*> globals_;
  // Where each global was given, so that a global typed below a subcommand still
  // lands in the root's matches.
  Matches* root_matches_ = nullptr;

  ParseExit fail(const Failure& f, const std::vector<const Command*>& path) const {
    return ParseExit{2, format_error(f, path)};
  }

  std::vector<std::string> names(const std::vector<const Command*>& path) const {
    std::vector<std::string> out;
    for (std::size_t k = 1; k < path.size(); ++k) out.push_back(path[k]->name);
    return out;
  }

  std::optional<Failure> check_value(const Arg& a, const std::string& v) const {
    if (!a.possible.empty()) {
      bool ok = std::any_of(a.possible.begin(), a.possible.end(), [&](const PossibleValue& p) { return p.name == v; });
      if (!ok && !a.check) {
        std::string list;
        for (const auto& p : a.possible) list += (list.empty() ? "" : ", ") + p.name;
        return Failure{"invalid value '" + v + "' for '" + a.display() + "'\n  [possible values: " + list + "]", false};
      }
    }
    if (a.type != ValueType::path && !text::valid_utf8(v)) return Failure{"invalid UTF-8 was detected", true};
    std::optional<std::string> reason;
    switch (a.type) {
      case ValueType::u64:
      case ValueType::usize: reason = number_reason(v, std::numeric_limits<std::uint64_t>::max()); break;
      case ValueType::u32: reason = number_reason(v, std::numeric_limits<std::uint32_t>::max()); break;
      default: break;
    }
    if (!reason && a.check) reason = a.check(v);
    if (reason) return Failure{"invalid value '" + v + "' for '" + a.display() + "': " + *reason, false};
    return std::nullopt;
  }

  std::optional<Failure> record(const Arg& a, Matches& m, std::string value,
                                std::map<std::string, std::size_t>& order) {
    Matches& target = a.is_global && root_matches_ ? *root_matches_ : m;
    if (target.given.contains(a.id) && !a.is_multiple) {
      if (a.is_global && a.is_switch) return std::nullopt;  // a global switch may be repeated at several levels
      return Failure{"the argument '" + a.display() + "' cannot be used multiple times", true};
    }
    if (!a.is_switch) {
      if (auto f = check_value(a, value)) return f;
    }
    if (!target.given.contains(a.id)) target.values[a.id].clear();
    target.given[a.id] = true;
    target.values[a.id].push_back(std::move(value));
    if (!order.contains(a.id)) order[a.id] = order.size();
    return std::nullopt;
  }

  std::optional<Failure> validate(const Command& cmd, Matches& m, const std::map<std::string, std::size_t>& order) {
    // Conflicts first, whichever came first is named first.
    for (const Arg& a : cmd.args) {
      if (!m.given.contains(a.id)) continue;
      for (const std::string& other : a.conflicts) {
        if (!m.given.contains(other)) continue;
        const Arg* b = cmd.find_arg(other);
        CORVANE_ASSERT(b != nullptr, "a rule names an argument the command lacks");
        const Arg* first = order.at(a.id) < order.at(other) ? &a : b;
        const Arg* second = first == &a ? b : &a;
        return Failure{"the argument '" + first->display() + "' cannot be used with '" + second->display() + "'", true};
      }
    }
    std::vector<std::string> missing;
    for (const Arg& a : cmd.args) {
      if (a.is_required && !m.given.contains(a.id)) missing.push_back(a.display());
    }
    for (const Arg& a : cmd.args) {
      if (!m.given.contains(a.id)) continue;
      for (const std::string& need : a.needs) {
        if (m.given.contains(need)) continue;
        const Arg* b = cmd.find_arg(need);
        CORVANE_ASSERT(b != nullptr, "a rule names an argument the command lacks");
        if (std::find(missing.begin(), missing.end(), b->display()) == missing.end()) missing.push_back(b->display());
      }
    }
    if (!missing.empty()) {
      std::string text = "the following required arguments were not provided:";
      for (const auto& d : missing) text += "\n  " + d;
      return Failure{text, true};
    }
    for (const Arg& a : cmd.args) {
      if (m.values.contains(a.id)) continue;
      if (a.is_switch)
        m.values[a.id] = {"false"};
      else if (a.default_value)
        m.values[a.id] = {*a.default_value};
    }
    return std::nullopt;
  }

  std::expected<void, ParseExit> help_subcommand(const std::vector<const Command*>& path) {
    std::vector<std::string> target = names(path);
    const Command* cmd = path.back();
    std::vector<const Command*> shown = path;
    for (; i_ < words_.size(); ++i_) {
      const Command* next = cmd->find(words_[i_]);
      if (!next) return std::unexpected(fail({"unrecognized subcommand '" + words_[i_] + "'", true}, shown));
      cmd = next;
      shown.push_back(next);
      target.push_back(next->name);
    }
    return std::unexpected(ParseExit{0, help_text(root_, target, true)});
  }

  std::expected<void, ParseExit> level(std::vector<const Command*> path, Matches& m) {
    const Command& cmd = *path.back();
    if (path.size() == 1) root_matches_ = &m;
    for (const Arg& a : cmd.args) {
      if (a.is_global) globals_.push_back(&a);
    }
    std::vector<const Arg*> positionals;
    for (const Arg& a : cmd.args) {
      if (a.positional()) positionals.push_back(&a);
    }
    std::map<std::string, std::size_t> order;
    std::size_t slot = 0;
    bool after_dashes = false;
    auto find_long = [&](std::string_view name) -> const Arg* {
      for (const Arg& a : cmd.args) {
        if (!a.positional() && a.long_name == name) return &a;
      }
      for (const Arg* a : globals_) {
        if (a->long_name == name) return a;
      }
      return nullptr;
    };
    auto failed = [&](Failure f) { return std::unexpected(fail(f, path)); };

    while (i_ < words_.size()) {
      const std::string& w = words_[i_];
      const Arg* next_pos = slot < positionals.size() ? positionals[slot] : nullptr;
      bool hyphen_pos = next_pos && next_pos->hyphen_values && !next_pos->is_last;
      if (!after_dashes && w == "--") {
        after_dashes = true;
        ++i_;
        continue;
      }
      if (!after_dashes && w.size() > 1 && w[0] == '-') {
        if (w.starts_with("--")) {
          auto eq = w.find('=');
          std::string name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
          std::optional<std::string> inline_value;
          if (eq != std::string::npos) inline_value = w.substr(eq + 1);
          if (name == "help" && !inline_value)
            return std::unexpected(ParseExit{0, help_text(root_, names(path), true)});
          if (name == "version" && path.size() == 1 && !root_.version.empty() && !inline_value)
            return std::unexpected(ParseExit{0, root_.name + " " + root_.version + "\n"});
          const Arg* a = find_long(name);
          if (!a && !hyphen_pos) return failed({"unexpected argument '" + w + "' found", true});
          if (a) {
            ++i_;
            std::string value;
            if (a->is_switch) {
              if (inline_value)
                return failed(
                    {"unexpected value '" + *inline_value + "' for '" + a->display() + "' found; no more were expected",
                     true});
              value = "true";
            } else if (inline_value) {
              value = *inline_value;
            } else if (i_ < words_.size() &&
                       (a->hyphen_values || words_[i_].empty() || words_[i_][0] != '-' || words_[i_] == "-")) {
              value = words_[i_++];
            } else {
              return failed({"a value is required for '" + a->display() + "' but none was supplied", true});
            }
            if (auto f = record(*a, m, std::move(value), order)) return failed(*f);
            continue;
          }
        } else {
          if (w == "-h") return std::unexpected(ParseExit{0, help_text(root_, names(path), false)});
          if (w == "-V" && path.size() == 1 && !root_.version.empty())
            return std::unexpected(ParseExit{0, root_.name + " " + root_.version + "\n"});
          if (!hyphen_pos) return failed({"unexpected argument '" + w + "' found", true});
        }
      }
      // A plain word: a subcommand, or the next positional.
      if (!after_dashes && slot == 0 && !cmd.subcommands.empty()) {
        const Command* sub = cmd.find(w);
        if (!sub && w == "help") {
          ++i_;
          if (auto f = validate(cmd, m, order)) return failed(*f);
          return help_subcommand(path);
        }
        if (sub) {
          ++i_;
          if (auto f = validate(cmd, m, order)) return failed(*f);
          m.sub_name = sub->name;
          m.sub = std::make_shared<Matches>();
          path.push_back(sub);
          return level(path, *m.sub);
        }
        if (positionals.empty()) return failed({"unrecognized subcommand '" + w + "'", true});
      }
      if (!next_pos || (next_pos->is_last && !after_dashes))
        return failed({"unexpected argument '" + w + "' found", true});
      ++i_;
      if (auto f = record(*next_pos, m, w, order)) return failed(*f);
      if (!next_pos->is_multiple) ++slot;
    }
    if (auto f = validate(cmd, m, order)) return failed(*f);
    if (path.size() == 1) {
      // The root's globals were filled from every level; give them their defaults last.
      for (const Arg* a : globals_) {
        if (!m.values.contains(a->id) && a->is_switch) m.values[a->id] = {"false"};
      }
    }
    return {};
  }
};

struct Row {
  std::string left;
  std::string right;
  std::vector<std::string> below;
};

std::string possible_list(const Arg& a) {
  std::string list;
  for (const auto& p : a.possible) list += (list.empty() ? "" : ", ") + p.name;
  return list;
}

Row arg_row(const Arg& a, bool long_form) {
  Row row;
  if (a.positional()) {
    row.left = "  " + positional_display(a, true);
  } else {
    row.left = "      --" + a.long_name;
    if (!a.is_switch) row.left += " <" + a.value_name + ">";
  }
  std::string right = a.help_text;
  auto append = [&](const std::string& s) { right += (right.empty() ? "" : " ") + s; };
  if (a.default_value) append("[default: " + *a.default_value + "]");
  bool values_have_help =
      std::any_of(a.possible.begin(), a.possible.end(), [](const PossibleValue& p) { return !p.help.empty(); });
  if (!a.possible.empty() && !a.hide_possible) {
    if (long_form && values_have_help) {
      row.below.push_back("Possible values:");
      for (const auto& p : a.possible) row.below.push_back("- " + p.name + (p.help.empty() ? "" : ": " + p.help));
    } else {
      append("[possible values: " + possible_list(a) + "]");
    }
  }
  row.right = right;
  return row;
}

void render_rows(std::string& out, const std::string& title, const std::vector<Row>& rows, std::size_t width) {
  if (rows.empty()) return;
  out += "\n" + title + ":\n";
  for (const Row& r : rows) {
    std::string line = r.left;
    if (!r.right.empty()) line += std::string(width - r.left.size() + 2, ' ') + r.right;
    out += line + "\n";
    for (const auto& b : r.below) out += std::string(10, ' ') + b + "\n";
  }
}

}  // namespace

std::string Arg::display() const {
  if (positional()) return "<" + value_name + ">" + (is_multiple ? "..." : "");
  if (is_switch) return "--" + long_name;
  return "--" + long_name + " <" + value_name + ">";
}

Arg& Arg::conflicts_with(std::vector<std::string> ids) {
  conflicts.insert(conflicts.end(), ids.begin(), ids.end());
  return *this;
}

Arg& Arg::requires_ids(std::vector<std::string> ids) {
  needs.insert(needs.end(), ids.begin(), ids.end());
  return *this;
}

Arg flag(std::string id) {
  Arg a;
  a.long_name = hyphenated(id);
  a.value_name = upper_id(id);
  a.id = std::move(id);
  a.is_switch = true;
  return a;
}

Arg option(std::string id) {
  Arg a;
  a.long_name = hyphenated(id);
  a.value_name = upper_id(id);
  a.id = std::move(id);
  return a;
}

Arg positional(std::string id) {
  Arg a;
  a.value_name = upper_id(id);
  a.id = std::move(id);
  return a;
}

Command& Command::arg(Arg a) {
  // Conflicts hold both ways, as the tables state them once.
  for (const std::string& other : a.conflicts) {
    for (Arg& b : args) {
      if (b.id == other && std::find(b.conflicts.begin(), b.conflicts.end(), a.id) == b.conflicts.end())
        b.conflicts.push_back(a.id);
    }
  }
  for (const Arg& b : args) {
    if (std::find(b.conflicts.begin(), b.conflicts.end(), a.id) != b.conflicts.end() &&
        std::find(a.conflicts.begin(), a.conflicts.end(), b.id) == a.conflicts.end())
      a.conflicts.push_back(b.id);
  }
  args.push_back(std::move(a));
  return *this;
}

Command& Command::sub(Command c) {
  subcommands.push_back(std::move(c));
  return *this;
}

const Command* Command::find(std::string_view sub_name) const {
  for (const Command& c : subcommands) {
    if (c.name == sub_name) return &c;
  }
  return nullptr;
}

Command* Command::find(std::string_view sub_name) {
  for (Command& c : subcommands) {
    if (c.name == sub_name) return &c;
  }
  return nullptr;
}

const Arg* Command::find_arg(std::string_view id) const {
  for (const Arg& a : args) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

bool Matches::flag(const std::string& id) const {
  auto it = values.find(id);
  return it != values.end() && !it->second.empty() && it->second.back() == "true";
}

std::optional<std::string> Matches::one(const std::string& id) const {
  auto it = values.find(id);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> Matches::many(const std::string& id) const {
  auto it = values.find(id);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

std::expected<Matches, ParseExit> parse(const Command& root, const std::vector<std::string>& args) {
  return Parser(root, args).run();
}

std::string error_text(std::string_view message) { return "error: " + std::string(message) + "\n"; }

std::string help_text(const Command& root, const std::vector<std::string>& path_names, bool long_form) {
  std::vector<const Command*> path{&root};
  for (const auto& n : path_names) {
    const Command* next = path.back()->find(n);
    CORVANE_ASSERT(next != nullptr, "help asked for a command the tree lacks");
    path.push_back(next);
  }
  const Command& cmd = *path.back();
  std::vector<const Arg*> globals;
  for (std::size_t k = 0; k + 1 < path.size(); ++k) {
    for (const Arg& a : path[k]->args) {
      if (a.is_global) globals.push_back(&a);
    }
  }
  bool has_long = !cmd.long_about.empty();
  for (const Arg& a : cmd.args) {
    if (std::any_of(a.possible.begin(), a.possible.end(), [](const PossibleValue& p) { return !p.help.empty(); }))
      has_long = true;
  }

  std::vector<Row> commands, arguments, options;
  for (const Command& c : cmd.subcommands) {
    if (!c.hidden) commands.push_back({"  " + c.name, c.about, {}});
  }
  if (!cmd.subcommands.empty())
    commands.push_back({"  help", "Print this message or the help of the given subcommand(s)", {}});
  for (const Arg& a : cmd.args) {
    if (a.is_hidden) continue;
    (a.positional() ? arguments : options).push_back(arg_row(a, long_form));
  }
  for (const Arg* a : globals) {
    if (!a->is_hidden) options.push_back(arg_row(*a, long_form));
  }
  options.push_back(
      {"  -h, --help", has_long && !long_form ? "Print help (see more with '--help')" : "Print help", {}});
  if (path.size() == 1 && !root.version.empty()) options.push_back({"  -V, --version", "Print version", {}});

  std::size_t width = 0;
  for (const auto* rows : {&commands, &arguments, &options}) {
    for (const Row& r : *rows) width = std::max(width, r.left.size());
  }

  std::string out;
  const std::string& about = long_form && !cmd.long_about.empty() ? cmd.long_about : cmd.about;
  if (!about.empty()) out += about + "\n\n";
  out += "Usage: " + usage_line(path) + "\n";
  render_rows(out, "Commands", commands, width);
  render_rows(out, "Arguments", arguments, width);
  render_rows(out, "Options", options, width);
  if (!cmd.after_help.empty()) out += "\n" + cmd.after_help + "\n";
  return out;
}

}  // namespace corvane::cli
