#include "backend/crash_report.hpp"

#include "corvane/base/text.hpp"

namespace corvane::crash_report {

std::vector<std::string> description_lines(const std::vector<std::string_view>& after) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < after.size() && text::trim_white_space(after[i]).empty()) ++i;
  for (; i < after.size(); ++i) {
    const auto trimmed = text::trim_white_space(after[i]);
    if (trimmed.empty() || after[i].starts_with('\t')) break;
    out.emplace_back(trimmed);
  }
  return out;
}

std::optional<std::string> description(std::string_view report) {
  std::vector<std::string_view> lines;
  for (auto line : text::split(report, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  std::size_t start = 0;
  while (start < lines.size() && !(lines[start].size() >= 12 && lines[start].starts_with("Description:"))) ++start;
  if (start == lines.size()) return std::nullopt;
  const auto taken = description_lines({lines.begin() + static_cast<std::ptrdiff_t>(start) + 1, lines.end()});
  if (taken.empty()) return std::nullopt;
  std::string out;
  for (const auto& line : taken) {
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

}  // namespace corvane::crash_report
