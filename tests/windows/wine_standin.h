// The SQL Server stand-in, a Linux program, for tests that run under Wine. A Windows program
// under Wine can start a Linux one but can neither wait for it nor read its exit code, so a
// shell script (standin_under_wine.sh) starts and stops it and the rest goes through files.
// The server's root is drive C:, so "c:\qm.tmp" and "c:\data\..." are the same files for the
// installer and the server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace windows_tests {

// The Windows path under which Wine shows a Linux path.
std::wstring dos_path_of(const std::string& unix_path);
// One argument of a Windows command line, quoted so that the program splits it back unchanged.
std::wstring quoted(const std::wstring& argument);

class WineStandin {
 public:
  // A fresh server on a free port: what an earlier one left on C: (its catalog C:\.standin,
  // C:\data, C:\templates, C:\qm.tmp) is removed first. The Linux binary is the one the
  // build was configured with, or DBINSTALL_STANDIN. Throws std::runtime_error when it is not
  // listening within 10 s.
  // `options` go to the stand-in's command line ("--force-encryption").
  explicit WineStandin(std::string sa_password = "Sa-Passw0rd!",
                       std::vector<std::string> options = {});
  ~WineStandin();  // stops the server and waits (bounded) until it has gone
  WineStandin(const WineStandin&) = delete;
  WineStandin& operator=(const WineStandin&) = delete;

  int port() const { return port_; }
  std::string server() const { return "127.0.0.1," + std::to_string(port_); }
  const std::string& sa_password() const { return sa_password_; }

  // Writes C:\.standin\faults, which the server reads again before every statement.
  void set_faults(std::string_view rules);

 private:
  // Runs the script with `arguments` (Linux paths and texts) and does not wait for it.
  void run_script(const std::vector<std::string>& arguments);

  std::string sa_password_;
  std::string drive_c_;  // the Linux path of C:\, ending in "/"
  int port_ = 0;
};

}  // namespace windows_tests
