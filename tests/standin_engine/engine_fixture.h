// A stand-in engine on a fresh temporary root, with helpers to log in and run statements.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "standin/engine/engine.h"
#include "tests/standin_engine/recording_output.h"

namespace standin::testing {

inline constexpr const char* kSaPassword = "Sa-Secret1";

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;

  // A new engine on the same root, playing the server `options` describe.
  void restart(const EngineOptions& options = {});
  std::unique_ptr<Connection> connect(const std::string& user = "sa",
                                      const std::string& password = kSaPassword,
                                      const std::string& database = "", bool ansi_defaults = false);
  RecordingOutput run(Connection& connection, std::string_view sql);
  RecordingOutput rpc(Connection& connection, std::string_view procedure,
                      const std::vector<RpcParameter>& parameters);
  // Runs and expects no error; returns the output.
  RecordingOutput ok(Connection& connection, std::string_view sql);

  std::filesystem::path file(std::string_view relative) const { return root_ / relative; }
  void write_file(std::string_view relative, std::string_view content) const;
  std::string read_file(std::string_view relative) const;
  void write_faults(std::string_view rules) const { write_file(".standin/faults", rules); }

  // A backup at c:\<name> of a database whose files are verava9_data and verava9_log and
  // whose t_sys_system holds an Is_Distributed row and one more.
  void make_template(const std::string& backup_name);

  std::filesystem::path root_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace standin::testing
