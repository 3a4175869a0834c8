// Faults on demand for tests, read from root/.standin/faults before every statement; the
// format is described in faults.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace standin::internal {

struct FaultRule {
  enum class Action { Fail, Delay, Drop };
  Action action = Action::Fail;
  std::regex pattern;
  int number = 0;  // Fail
  int severity = 16;
  std::string text;
  int milliseconds = 0;  // Delay
};

struct FaultRules {
  std::vector<FaultRule> rules;
  std::string problem;  // set when a line is malformed: every statement then fails with it
};

FaultRules parse_fault_rules(std::string_view content);
FaultRules read_fault_rules(const std::filesystem::path& file);  // no file: no rules

// The first rule whose pattern occurs in `statement`.
const FaultRule* matching_rule(const FaultRules& rules, std::string_view statement);

std::filesystem::path faults_path(const std::filesystem::path& root);
// While a delay rule holds a statement, this file holds its text: a test knows then that the
// statement is held (to kill its client, say). It goes once the statement is over.
std::filesystem::path held_mark_path(const std::filesystem::path& root);

}  // namespace standin::internal
