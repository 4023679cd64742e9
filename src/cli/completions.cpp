#include "cli/completions.hpp"

#include <vector>

namespace corvane::cli {

namespace {

// One visible command of the tree with what may follow it.
struct Node {
  std::vector<std::string> path;  // names after the program
  const Command* cmd;
  std::vector<const Arg*> options;  // its own visible options, then the inherited globals
};

void collect(const Command& cmd, std::vector<std::string> path, std::vector<const Arg*> globals,
             std::vector<Node>& out) {
  Node node{path, &cmd, {}};
  for (const Arg& a : cmd.args) {
    if (a.is_global) globals.push_back(&a);
  }
  for (const Arg& a : cmd.args) {
    if (!a.positional() && !a.is_hidden && !a.is_global) node.options.push_back(&a);
  }
  for (const Arg* g : globals) node.options.push_back(g);
  out.push_back(node);
  for (const Command& sub : cmd.subcommands) {
    if (sub.hidden) continue;
    auto p = path;
    p.push_back(sub.name);
    collect(sub, p, globals, out);
  }
}

std::vector<Node> nodes(const Command& root) {
  std::vector<Node> out;
  collect(root, {}, {}, out);
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(sep) : "") + parts[i];
  return out;
}

// Every word a node offers: its subcommands, its options and the values of its positionals.
struct Word {
  std::string text;
  std::string help;
  bool is_option = false;
};

std::vector<Word> words_of(const Node& n, bool is_root, bool with_short) {
  std::vector<Word> out;
  for (const Command& sub : n.cmd->subcommands) {
    if (!sub.hidden) out.push_back({sub.name, sub.about, false});
  }
  if (!n.cmd->subcommands.empty())
    out.push_back({"help", "Print this message or the help of the given subcommand(s)", false});
  for (const Arg& a : n.cmd->args) {
    if (a.positional() && !a.is_hidden) {
      for (const auto& p : a.possible) out.push_back({p.name, p.help, false});
    }
  }
  for (const Arg* a : n.options) out.push_back({"--" + a->long_name, a->help_text, true});
  if (with_short) out.push_back({"-h", "Print help", true});
  out.push_back({"--help", "Print help", true});
  if (is_root) {
    if (with_short) out.push_back({"-V", "Print version", true});
    out.push_back({"--version", "Print version", true});
  }
  return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

// Single-quoted for POSIX shells: ' becomes '\''.
std::string sh_quote(const std::string& s) { return "'" + replace_all(s, "'", "'\\''") + "'"; }
std::string fish_quote(const std::string& s) {
  return "'" + replace_all(replace_all(s, "\\", "\\\\"), "'", "\\'") + "'";
}
std::string doubled_quote(const std::string& s) { return "'" + replace_all(s, "'", "''") + "'"; }
std::string one_line(const std::string& s) { return replace_all(s, "\n", " "); }

std::string function_name(std::string_view program) { return "_" + std::string(program); }

std::string bash(const Command& root, std::string_view program) {
  auto all = nodes(root);
  std::string fn = function_name(program);
  std::string out;
  out += fn + "() {\n";
  out += "    local i cur prev opts cmd\n";
  out += "    COMPREPLY=()\n";
  out += "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
  out += "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  out += "    cmd=\"\"\n";
  out += "    for (( i = 1; i < COMP_CWORD; i++ )); do\n";
  out += "        case \"${cmd}/${COMP_WORDS[i]}\" in\n";
  for (const Node& n : all) {
    if (n.path.empty()) continue;
    std::string key = "/" + join(n.path, "/");
    out += "            \"" + key + "\") cmd=\"" + key + "\" ;;\n";
  }
  out += "            *) ;;\n";
  out += "        esac\n";
  out += "    done\n\n";
  out += "    case \"${cmd}\" in\n";
  for (const Node& n : all) {
    std::string key = n.path.empty() ? "" : "/" + join(n.path, "/");
    std::vector<std::string> words;
    for (const Word& w : words_of(n, n.path.empty(), true)) words.push_back(w.text);
    out += "        \"" + key + "\")\n";
    out += "            opts=\"" + join(words, " ") + "\"\n";
    out += "            case \"${prev}\" in\n";
    for (const Arg* a : n.options) {
      if (a->is_switch) continue;
      out += "                --" + a->long_name + ")\n";
      if (!a->possible.empty()) {
        std::vector<std::string> values;
        for (const auto& p : a->possible) values.push_back(p.name);
        out += "                    COMPREPLY=($(compgen -W \"" + join(values, " ") + "\" -- \"${cur}\"))\n";
      } else {
        out += "                    COMPREPLY=($(compgen -f -- \"${cur}\"))\n";
      }
      out += "                    return 0\n";
      out += "                    ;;\n";
    }
    out += "                *) ;;\n";
    out += "            esac\n";
    out += "            COMPREPLY=($(compgen -W \"${opts}\" -- \"${cur}\"))\n";
    out += "            return 0\n";
    out += "            ;;\n";
  }
  out += "    esac\n";
  out += "}\n\n";
  out +=
      "if [[ \"${BASH_VERSINFO[0]}\" -eq 4 && \"${BASH_VERSINFO[1]}\" -ge 4 || \"${BASH_VERSINFO[0]}\" -gt 4 ]]; "
      "then\n";
  out += "    complete -F " + fn + " -o nosort -o bashdefault -o default " + std::string(program) + "\n";
  out += "else\n";
  out += "    complete -F " + fn + " -o bashdefault -o default " + std::string(program) + "\n";
  out += "fi\n";
  return out;
}

std::string zsh(const Command& root, std::string_view program) {
  auto all = nodes(root);
  std::string fn = function_name(program);
  std::string out = "#compdef " + std::string(program) + "\n\n";
  out += fn + "() {\n";
  out += "    local cmd=\"\" i\n";
  out += "    local -a candidates\n";
  out += "    for (( i = 2; i < CURRENT; i++ )); do\n";
  out += "        case \"${cmd}/${words[i]}\" in\n";
  for (const Node& n : all) {
    if (n.path.empty()) continue;
    std::string key = "/" + join(n.path, "/");
    out += "            (\"" + key + "\") cmd=\"" + key + "\" ;;\n";
  }
  out += "        esac\n";
  out += "    done\n\n";
  out += "    case \"${cmd}\" in\n";
  for (const Node& n : all) {
    std::string key = n.path.empty() ? "" : "/" + join(n.path, "/");
    out += "        (\"" + key + "\")\n";
    out += "            case \"${words[CURRENT-1]}\" in\n";
    for (const Arg* a : n.options) {
      if (a->is_switch) continue;
      out += "                (--" + a->long_name + ")\n";
      if (!a->possible.empty()) {
        out += "                    candidates=(";
        for (const auto& p : a->possible) {
          std::string entry = replace_all(p.name, ":", "\\:") + (p.help.empty() ? "" : ":" + one_line(p.help));
          out += " " + sh_quote(entry);
        }
        out += " )\n";
        out += "                    _describe -t values 'value' candidates\n";
      } else if (a->type == ValueType::path) {
        out += "                    _files\n";
      } else {
        out += "                    _message 'value'\n";
      }
      out += "                    return\n";
      out += "                    ;;\n";
    }
    out += "            esac\n";
    out += "            candidates=(\n";
    for (const Word& w : words_of(n, n.path.empty(), true)) {
      std::string entry = replace_all(w.text, ":", "\\:") + (w.help.empty() ? "" : ":" + one_line(w.help));
      out += "                " + sh_quote(entry) + "\n";
    }
    out += "            )\n";
    out += "            _describe -t commands '" + std::string(program) + "' candidates\n";
    out += "            ;;\n";
  }
  out += "    esac\n";
  out += "}\n\n";
  out += "if [ \"$funcstack[1]\" = \"" + fn + "\" ]; then\n";
  out += "    " + fn + " \"$@\"\n";
  out += "else\n";
  out += "    compdef " + fn + " " + std::string(program) + "\n";
  out += "fi\n";
  return out;
}

std::string fish(const Command& root, std::string_view program) {
  auto all = nodes(root);
  std::string prog(program);
  std::string helper = "__" + replace_all(prog, "-", "_");
  std::string out;
  out += "function " + helper + "_path\n";
  out += "    set -l tokens (commandline -opc)\n";
  out += "    set -e tokens[1]\n";
  out += "    set -l path " + prog + "\n";
  out += "    for token in $tokens\n";
  out += "        switch \"$path/$token\"\n";
  out += "            case";
  for (const Node& n : all) {
    if (!n.path.empty()) out += " " + fish_quote(prog + "/" + join(n.path, "/"));
  }
  out += "\n";
  out += "                set path \"$path/$token\"\n";
  out += "        end\n";
  out += "    end\n";
  out += "    echo $path\n";
  out += "end\n\n";
  out += "function " + helper + "_at\n";
  out += "    test (" + helper + "_path) = \"$argv[1]\"\n";
  out += "end\n\n";
  for (const Node& n : all) {
    std::string key = prog + (n.path.empty() ? "" : "/" + join(n.path, "/"));
    std::string cond = " -n " + fish_quote(helper + "_at " + key);
    for (const Command& sub : n.cmd->subcommands) {
      if (sub.hidden) continue;
      out += "complete -c " + prog + cond + " -f -a " + fish_quote(sub.name) + " -d " +
             fish_quote(one_line(sub.about)) + "\n";
    }
    if (!n.cmd->subcommands.empty())
      out += "complete -c " + prog + cond + " -f -a help -d " +
             fish_quote("Print this message or the help of the given subcommand(s)") + "\n";
    for (const Arg& a : n.cmd->args) {
      if (!a.positional() || a.is_hidden) continue;
      for (const auto& p : a.possible)
        out += "complete -c " + prog + cond + " -f -a " + fish_quote(p.name) +
               (p.help.empty() ? "" : " -d " + fish_quote(one_line(p.help))) + "\n";
    }
    for (const Arg* a : n.options) {
      if (a->is_global) continue;  // written once below, for every level
      out += "complete -c " + prog + cond + " -l " + a->long_name;
      if (!a->is_switch) {
        out += " -r";
        if (!a->possible.empty()) {
          std::vector<std::string> values;
          for (const auto& p : a->possible) values.push_back(p.name);
          out += " -f -a " + fish_quote(join(values, " "));
        } else if (a->type == ValueType::path) {
          out += " -F";
        }
      }
      if (!a->help_text.empty()) out += " -d " + fish_quote(one_line(a->help_text));
      out += "\n";
    }
  }
  for (const Arg& a : root.args) {
    if (a.is_global && !a.is_hidden)
      out += "complete -c " + prog + " -l " + a.long_name + " -d " + fish_quote(one_line(a.help_text)) + "\n";
  }
  out += "complete -c " + prog + " -s h -l help -d 'Print help'\n";
  out += "complete -c " + prog + " -n " + fish_quote(helper + "_at " + prog) + " -s V -l version -d 'Print version'\n";
  return out;
}

std::string powershell(const Command& root, std::string_view program) {
  auto all = nodes(root);
  std::string prog(program);
  std::string out;
  out += "using namespace System.Management.Automation\n";
  out += "using namespace System.Management.Automation.Language\n\n";
  out += "Register-ArgumentCompleter -Native -CommandName " + doubled_quote(prog) + " -ScriptBlock {\n";
  out += "    param($wordToComplete, $commandAst, $cursorPosition)\n\n";
  out += "    $commandElements = $commandAst.CommandElements\n";
  out += "    $command = @(\n";
  out += "        " + doubled_quote(prog) + "\n";
  out += "        for ($i = 1; $i -lt $commandElements.Count; $i++) {\n";
  out += "            $element = $commandElements[$i]\n";
  out += "            if ($element -isnot [StringConstantExpressionAst] -or\n";
  out += "                $element.StringConstantType -ne [StringConstantType]::BareWord -or\n";
  out += "                $element.Value.StartsWith('-') -or\n";
  out += "                $element.Value -eq $wordToComplete) {\n";
  out += "                break\n";
  out += "            }\n";
  out += "            $element.Value\n";
  out += "        }) -join ';'\n\n";
  out += "    $completions = @(switch ($command) {\n";
  for (const Node& n : all) {
    std::vector<std::string> key{prog};
    key.insert(key.end(), n.path.begin(), n.path.end());
    out += "        " + doubled_quote(join(key, ";")) + " {\n";
    for (const Word& w : words_of(n, n.path.empty(), true)) {
      std::string tip = one_line(w.help.empty() ? w.text : w.help);
      out += "            [CompletionResult]::new(" + doubled_quote(w.text) + ", " + doubled_quote(w.text) + ", " +
             (w.is_option ? "[CompletionResultType]::ParameterName" : "[CompletionResultType]::ParameterValue") + ", " +
             doubled_quote(tip) + ")\n";
    }
    out += "            break\n";
    out += "        }\n";
  }
  out += "    })\n\n";
  out += "    $completions.Where{ $_.CompletionText -like \"$wordToComplete*\" } |\n";
  out += "        Sort-Object -Property ListItemText\n";
  out += "}\n";
  return out;
}

std::string elvish(const Command& root, std::string_view program) {
  auto all = nodes(root);
  std::string prog(program);
  std::string out;
  out += "use builtin;\nuse str;\n\n";
  out += "set edit:completion:arg-completer[" + prog + "] = {|@words|\n";
  out += "    fn spaces {|n|\n";
  out += "        builtin:repeat $n ' ' | str:join ''\n";
  out += "    }\n";
  out += "    fn cand {|text desc|\n";
  out += "        edit:complex-candidate $text &display=$text' '(spaces (- 14 (wcswidth $text)))$desc\n";
  out += "    }\n";
  out += "    var command = " + doubled_quote(prog) + "\n";
  out += "    for word $words[1..-1] {\n";
  out += "        if (str:has-prefix $word '-') {\n";
  out += "            break\n";
  out += "        }\n";
  out += "        set command = $command';'$word\n";
  out += "    }\n";
  out += "    var completions = [\n";
  for (const Node& n : all) {
    std::vector<std::string> key{prog};
    key.insert(key.end(), n.path.begin(), n.path.end());
    out += "        &" + doubled_quote(join(key, ";")) + "= {\n";
    for (const Word& w : words_of(n, n.path.empty(), true))
      out += "            cand " + w.text + " " + doubled_quote(one_line(w.help)) + "\n";
    out += "        }\n";
  }
  out += "    ]\n";
  out += "    $completions[$command]\n";
  out += "}\n";
  return out;
}

}  // namespace

std::optional<Shell> shell_from_name(std::string_view name) {
  if (name == "bash") return Shell::bash;
  if (name == "elvish") return Shell::elvish;
  if (name == "fish") return Shell::fish;
  if (name == "powershell") return Shell::powershell;
  if (name == "zsh") return Shell::zsh;
  return std::nullopt;
}

std::string completion_script(const Command& root, Shell shell, std::string_view program) {
  switch (shell) {
    case Shell::bash: return bash(root, program);
    case Shell::elvish: return elvish(root, program);
    case Shell::fish: return fish(root, program);
    case Shell::powershell: return powershell(root, program);
    case Shell::zsh: return zsh(root, program);
  }
  return {};
}

}  // namespace corvane::cli
