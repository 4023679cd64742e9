#include "cli/storage_commands.hpp"

#include <cstdio>

#include "cli/cli_json.hpp"

namespace corvane::cli {

std::string storage_report_text(const storage::StorageReport& report) {
  cli_json::Value rows = cli_json::Value::array();
  for (const auto& row : report.rows) {
    cli_json::Value kept = cli_json::Value::array();
    for (const auto& space : row.kept) kept.push_back({{"bytes", space.bytes}, {"reason", space.reason}});
    rows.push_back({{"category", storage::json_name(row.category)},
                    {"bytes", row.bytes},
                    {"freed_bytes", row.freed_bytes},
                    {"remaining_bytes", row.remaining_bytes},
                    {"kept", std::move(kept)}});
  }
  cli_json::Value out = cli_json::Value::object();
  out["rows"] = std::move(rows);
  out["total_bytes"] = report.total_bytes;
  out["remaining_bytes"] = report.remaining_bytes;
  return out.dump(2, ' ', false, cli_json::Value::error_handler_t::replace);
}

std::optional<std::string> first_refusal(const storage::StorageReport& report) {
  for (const auto& row : report.rows) {
    if (!row.kept.empty()) return row.kept.front().reason;
  }
  return std::nullopt;
}

CommandResult run_storage(const CliCommand::Storage& command) {
  namespace inventory = storage::inventory;
  auto root = inventory::open_native_root();
  if (!root) return CommandResult::fail(inventory::error_text(root.error()));
  std::uint8_t category = inventory::no_category;
  bool all = false;
  if (command.clear) {
    if (*command.clear == ClearTarget::all) {
      all = true;
    } else {
      category = static_cast<std::uint8_t>(*command.clear);
    }
  }
  auto report = inventory::run_lease_report(root->path, category, all);
  if (!report) return CommandResult::fail(inventory::error_text(report.error()));
  const std::string text = storage_report_text(*report) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (command.clear) {
    if (auto refusal = first_refusal(*report)) return CommandResult::fail(*refusal);
  }
  return CommandResult::success();
}

}  // namespace corvane::cli
