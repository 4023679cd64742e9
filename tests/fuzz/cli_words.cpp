// The command line: the input is the words after the program name, each ended by a zero
// byte (a word can hold any other byte). Parsed against the whole command tree, then mapped
// to the typed command as a start would.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_tree.hpp"
#include "cli/commands.hpp"
#include "cli/parser.hpp"
#include "driver/fields.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::cli;
  static const Command root = root_command();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  while (!rest.empty()) words.emplace_back(corvane::fuzz::next_field(rest));
  auto matches = parse(root, words);
  if (!matches) return 0;
  if (matches->sub && has_command(matches->sub_name)) (void)from_arg_matches(*matches);
  return 0;
}
