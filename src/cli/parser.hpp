#pragma once

// The command-line parser: one declarative tree of commands and arguments drives
// parsing, the help screens, the error texts and the shell completions.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli {

enum class ValueType { text, path, u64, usize, u32 };

struct PossibleValue {
  std::string name;
  std::string help;
};

struct Arg {
  std::string id;
  std::string long_name;  // typed as "--" + long_name; empty for a positional
  std::string value_name;
  std::string help_text;
  bool is_switch = false;
  bool is_required = false;
  bool is_multiple = false;  // a repeatable option, or a positional that takes every remaining word
  bool is_last = false;      // a positional given only after "--"
  bool is_hidden = false;
  bool is_global = false;
  bool hyphen_values = false;  // a next word beginning with "-" is a value, not an option
  bool hide_possible = false;  // possible values are checked but not listed by the help
  ValueType type = ValueType::text;
  std::optional<std::string> default_value;
  std::vector<PossibleValue> possible;
  std::vector<std::string> conflicts;
  std::vector<std::string> needs;
  // A reader's own check: the reason a value is refused, or nothing when it is taken.
  std::function<std::optional<std::string>(std::string_view)> check;

  bool positional() const { return long_name.empty(); }
  // "--name <VALUE>", "--name" or "<VALUE>", as errors name the argument.
  std::string display() const;

  Arg& help(std::string text) {
    help_text = std::move(text);
    return *this;
  }
  Arg& required() {
    is_required = true;
    return *this;
  }
  Arg& multiple() {
    is_multiple = true;
    return *this;
  }
  Arg& last() {
    is_last = true;
    return *this;
  }
  Arg& hidden() {
    is_hidden = true;
    return *this;
  }
  Arg& global() {
    is_global = true;
    return *this;
  }
  Arg& allow_hyphen_values() {
    hyphen_values = true;
    return *this;
  }
  Arg& value_type(ValueType t) {
    type = t;
    return *this;
  }
  Arg& value_name_is(std::string name) {
    value_name = std::move(name);
    return *this;
  }
  Arg& long_is(std::string name) {
    long_name = std::move(name);
    return *this;
  }
  Arg& default_is(std::string value) {
    default_value = std::move(value);
    return *this;
  }
  Arg& values(std::vector<PossibleValue> list) {
    possible = std::move(list);
    return *this;
  }
  Arg& hide_possible_values() {
    hide_possible = true;
    return *this;
  }
  Arg& conflicts_with(std::vector<std::string> ids);
  Arg& requires_ids(std::vector<std::string> ids);
  Arg& checked_by(std::function<std::optional<std::string>(std::string_view)> f) {
    check = std::move(f);
    return *this;
  }
};

// A switch `--id-with-hyphens`.
Arg flag(std::string id);
// An option `--id-with-hyphens ID` taking one value.
Arg option(std::string id);
// A positional with the value name ID.
Arg positional(std::string id);

struct Command {
  std::string name;
  std::string about;
  std::string long_about;  // shown by --help in place of `about` when set
  std::string after_help;
  std::string version;  // the root's version text
  bool hidden = false;
  std::vector<Arg> args;
  std::vector<Command> subcommands;

  explicit Command(std::string n = {}) : name(std::move(n)) {}
  Command& about_is(std::string text) {
    about = std::move(text);
    return *this;
  }
  Command& long_about_is(std::string text) {
    long_about = std::move(text);
    return *this;
  }
  Command& after_help_is(std::string text) {
    after_help = std::move(text);
    return *this;
  }
  Command& arg(Arg a);
  Command& sub(Command c);
  const Command* find(std::string_view sub_name) const;
  Command* find(std::string_view sub_name);
  const Arg* find_arg(std::string_view id) const;
};

// What the parser matched on one command level.
struct Matches {
  std::map<std::string, std::vector<std::string>> values;  // given values, else the default
  std::map<std::string, bool> given;                       // ids typed on the line
  std::string sub_name;
  std::shared_ptr<Matches> sub;

  bool flag(const std::string& id) const;
  std::optional<std::string> one(const std::string& id) const;
  std::vector<std::string> many(const std::string& id) const;
  bool has(const std::string& id) const { return values.contains(id); }
};

// A parse that ends the process: help or version (code 0, standard output) or an error
// (code 2, standard error).
struct ParseExit {
  int code = 2;
  std::string text;
  bool to_stdout() const { return code == 0; }
};

std::expected<Matches, ParseExit> parse(const Command& root, const std::vector<std::string>& args);

// Help screens: `long_form` is --help and `help`, the short one is -h.
std::string help_text(const Command& root, const std::vector<std::string>& path, bool long_form);


// An error in the parser's layout, for a mapping error found after parsing.
std::string error_text(std::string_view message);

}  // namespace corvane::cli
