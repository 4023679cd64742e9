#pragma once

// Why the game crashed, as a crash report tells it: the text of its "Description:" block,
// which in a Minecraft-style report is the exception line above the tab-indented trace.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::crash_report {

// Of the lines after the "Description:" line: blank lines passed over, then each line
// trimmed of Unicode white space, up to a blank line or one that begins with a tab.
std::vector<std::string> description_lines(const std::vector<std::string_view>& after);

// The description's lines joined by single spaces; none without a "Description:" line or
// without a line in its block.
std::optional<std::string> description(std::string_view report);

}  // namespace corvane::crash_report
