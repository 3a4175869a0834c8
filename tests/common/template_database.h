// The template backup the installation tests restore: the statements that make it on a
// server (the stand-in), whatever connection of its own a test runs them through.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// What a template backup holds.
struct TemplateOptions {
  std::string data_logical = "verava9_data";
  std::string log_logical = "verava9_log";
  bool with_system_table = true;
  // The data file's declared size in MB (0: model's size), which a restore must find room for.
  int data_size_mb = 0;
};

// Backs up to c:\templates\<name>.dat a database whose files have the options' logical names,
// holding t_sys_system with an old Is_Distributed row (or only another table), then drops it.
inline std::vector<std::string> template_statements(const std::string& name,
                                                    const TemplateOptions& options = {}) {
  const std::string db = "tpl_" + name;
  std::vector<std::string> statements = {
      "CREATE DATABASE " + db + " ON PRIMARY (NAME = N'" + options.data_logical +
          "', FILENAME = N'c:\\templates\\" + db + ".mdf'" +
          (options.data_size_mb > 0 ? ", SIZE = " + std::to_string(options.data_size_mb) : "") +
          ") LOG ON (NAME = N'" + options.log_logical + "', FILENAME = N'c:\\templates\\" + db +
          ".ldf')",
      "USE " + db};
  if (options.with_system_table) {
    statements.insert(
        statements.end(),
        {"CREATE TABLE t_sys_system (sys_var_id varchar(40) NOT NULL, sys_var_name nvarchar(60) "
         "NULL, sys_var_value nvarchar(60) NULL, sys_ver_flag varchar(10) NULL, sys_inited "
         "char(1) NULL)",
         "INSERT INTO t_sys_system (sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, "
         "sys_inited) VALUES ('Is_Distributed', N'旧值', '9', '', '0')",
         "INSERT INTO t_sys_system (sys_var_id, sys_var_name, sys_var_value, sys_ver_flag, "
         "sys_inited) VALUES ('ShopName', N'样板店', 'x', '', '1')"});
  } else {
    statements.push_back("CREATE TABLE t_other (id int)");
  }
  statements.insert(
      statements.end(),
      {"USE master", "BACKUP DATABASE " + db + " TO DISK = N'c:\\templates\\" + name + ".dat'",
       "DROP DATABASE " + db});
  return statements;
}

}  // namespace testing_support
