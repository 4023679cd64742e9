#pragma once

// Text steps the instance code needs beyond ASCII: names are trimmed of Unicode white space
// and sorted by their Unicode lower case.

#include <string>
#include <string_view>

namespace corvane::instances::unicode_text {

// Without Unicode white space at both ends.
std::string_view trim(std::string_view text);
// Every valid character lower-cased (Unicode simple case mapping); other bytes as they are.
std::string lower(std::string_view text);
// ASCII letters compared without case, every other byte exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace corvane::instances::unicode_text
