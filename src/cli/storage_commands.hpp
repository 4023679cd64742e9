#pragma once

// The `storage` command: the storage report as JSON (with or without --json), optionally
// after clearing one category or all.

#include <optional>
#include <string>

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"
#include "storage_inventory/inventory.hpp"

namespace corvane::cli {

CommandResult run_storage(const CliCommand::Storage& command);

// The report as pretty JSON text (two-space indent, no trailing newline).
std::string storage_report_text(const storage::StorageReport& report);

// The first kept reason of the report, rows in order.
std::optional<std::string> first_refusal(const storage::StorageReport& report);

}  // namespace corvane::cli
