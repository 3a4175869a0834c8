#include "cli/json_report.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "cli/entry_table.h"

namespace cli {
namespace {

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json text_or_null(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace

std::string json_report(const ReportInput& input) {
  const Outcome& outcome = input.outcome;
  const ExitCodeInfo& info = exit_code_info(outcome.code);
  nlohmann::ordered_json report = {
      {"outcome", info.outcome},
      {"exit_code", static_cast<int>(outcome.code)},
      {"dry_run", input.dry_run},
      {"duration_seconds", std::round(input.seconds * 1000.0) / 1000.0},
  };
  const InstallRecord* record = input.record;
  for (const EntryRow& row : kEntryRows) {
    report[std::string(row.json_key)] =
        record ? text_or_null(record->entries.*row.used) : nlohmann::ordered_json(nullptr);
  }
  report["database"] = record ? text_or_null(record->entries.database) : nullptr;
  report["chain_mode"] = record && record->entries.chain_mode
                             ? nlohmann::ordered_json(chain_mode_name(*record->entries.chain_mode))
                             : nlohmann::ordered_json(nullptr);
  report["failed_step"] = text_or_null(outcome.failed_step);
  report["server_error"] = text_or_null(outcome.server_error);
  report["backup"] = input.dry_run ? nlohmann::ordered_json(nullptr) : text_or_null(outcome.backup);
  report["restored_old_database"] = outcome.restored_old_database
                                        ? nlohmann::ordered_json(*outcome.restored_old_database)
                                        : nlohmann::ordered_json(nullptr);
  report["old_database_copy"] = text_or_null(outcome.old_database_copy);
  report["warnings"] = outcome.warnings;
  report["error"] = text_or_null(input.error);

  nlohmann::ordered_json messages = nlohmann::ordered_json::array();
  nlohmann::ordered_json log = nlohmann::ordered_json::array();
  nlohmann::ordered_json actions = nlohmann::ordered_json::array();
  if (record) {
    for (const ShownMessage& m : record->messages)
      messages.push_back({{"title", m.title}, {"text", m.text}});
    log = record->log_lines;
    actions = record->dry_run_actions;
  }
  report["messages"] = messages;
  report["log"] = log;
  if (input.dry_run) report["dry_run_actions"] = actions;
  // Texts from the server are UTF-8 already; anything else must not end the report.
  return report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace cli
