#pragma once

// Helpers of the modpack archive intake.

#include <string_view>

struct zip;

namespace corvane::instances_mrpack {

// True when `already` is, or when an entry of the archive is named `name` byte for byte.
// Names are UTF-8 when they are valid UTF-8, else code page 437 turned into UTF-8; a name
// that cannot be read is passed over.
bool archive_has_entry(bool already, zip* archive, std::string_view name);

}  // namespace corvane::instances_mrpack
