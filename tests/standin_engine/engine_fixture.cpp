#include "tests/standin_engine/engine_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace standin::testing {

EngineTest::EngineTest() {
  std::string pattern = (std::filesystem::temp_directory_path() / "standin-engine-XXXXXX").string();
  root_ = ::mkdtemp(pattern.data());
  engine_ = make_engine(root_, kSaPassword);
}

EngineTest::~EngineTest() {
  engine_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void EngineTest::restart(const EngineOptions& options) {
  engine_.reset();
  engine_ = make_engine(root_, kSaPassword, options);
}

std::unique_ptr<Connection> EngineTest::connect(const std::string& user,
                                                const std::string& password,
                                                const std::string& database, bool ansi_defaults) {
  Engine::LoginRequest request;
  request.user = user;
  request.password = password;
  request.database = database;
  request.host = "TESTHOST";
  request.program = "engine tests";
  request.ansi_defaults = ansi_defaults;
  Message failure;
  auto connection = engine_->login(request, failure);
  EXPECT_NE(connection, nullptr) << user << ": " << failure.text;
  return connection;
}

RecordingOutput EngineTest::run(Connection& connection, std::string_view sql) {
  RecordingOutput out;
  connection.execute_batch(sql, out);
  return out;
}

RecordingOutput EngineTest::rpc(Connection& connection, std::string_view procedure,
                                const std::vector<RpcParameter>& parameters) {
  RecordingOutput out;
  connection.execute_rpc(procedure, parameters, out);
  return out;
}

RecordingOutput EngineTest::ok(Connection& connection, std::string_view sql) {
  RecordingOutput out = run(connection, sql);
  for (const auto& error : out.errors())
    ADD_FAILURE() << sql << "\n  -> " << error.number << " " << error.text;
  return out;
}

void EngineTest::write_file(std::string_view relative, std::string_view content) const {
  std::filesystem::path path = file(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string EngineTest::read_file(std::string_view relative) const {
  std::ifstream in(file(relative), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void EngineTest::make_template(const std::string& backup_name) {
  auto sa = connect();
  std::filesystem::create_directories(file("tpl"));
  ok(*sa,
     "CREATE DATABASE tpl ON PRIMARY (NAME = N'verava9_data', FILENAME = N'c:\\tpl\\tpl.mdf') "
     "LOG ON (NAME = N'verava9_log', FILENAME = N'c:\\tpl\\tpl.ldf')");
  ok(*sa,
     "use tpl\n"
     "CREATE TABLE t_sys_system (sys_var_id varchar(30) NOT NULL, sys_var_name varchar(40) NULL,\n"
     "  sys_var_value varchar(20) NULL, sys_ver_flag varchar(10) NULL, sys_inited char(1) NULL,\n"
     "  sys_memo nvarchar(50) NULL DEFAULT N'默认')\n"
     "INSERT INTO t_sys_system (sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, "
     "sys_inited)\n"
     "  VALUES ('Is_Distributed', '模板', '9', '', '0'), ('Version', 'v10', '10', '', '1')\n"
     "use master");
  ok(*sa, "BACKUP DATABASE tpl TO DISK = N'c:\\" + backup_name + "' WITH INIT");
  ok(*sa, "DROP DATABASE tpl");
}

}  // namespace standin::testing
