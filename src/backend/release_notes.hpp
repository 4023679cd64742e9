#pragma once

// Release notes (Markdown) as plain text for the terminal, and their one-line summary.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::release_notes {

// CommonMark without extensions turned into lines: headings and paragraphs end in an empty
// line, list items get "- " or their number (nested ones indented two spaces a level), a
// link reads as its text and its address in parentheses, raw HTML is dropped. Ends with
// exactly one line feed.
std::string plain_text(std::string_view notes);

// The first line of the plain text that is at least 25 bytes long and no rule, without its
// bullet marks, cut to 140 characters and "…"; none when no line qualifies.
std::optional<std::string> summary_line(std::string_view notes);

}  // namespace corvane::release_notes
