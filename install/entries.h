// What an installation is asked to do: the operator's entries, the settings file's values
// and how it is run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace install {

enum class ChainMode { single, headquarters, branch };

// "single", "headquarters", "branch".
std::optional<ChainMode> chain_mode_from_name(std::string_view name);
std::string_view chain_mode_name(ChainMode mode);

struct Entries {
  std::string server;
  std::string data_folder;    // on the server's machine, for the new database's files
  std::string template_file;  // the template backup
  std::string admin_login;
  std::string admin_password;
  std::optional<ChainMode> chain_mode;  // none: no Is_Distributed row is written

  std::string database = "verava9";
  std::string app_login = "verava9";  // the application's own login
  std::string app_password = "wnqzpte";
  // The old database is copied to a backup file before it is dropped ([database] backupold).
  bool backup_old = true;
  // Reads from the server, reports every change instead of making it.
  bool dry_run = false;
  // A server's error has the passwords masked wherever it would show (dbinstall's output goes
  // to logs other people read). The statement records and the support log always mask them.
  bool withhold_password_in_errors = false;
  // The title of the installer's own boxes, the application's name.
  std::string box_title = "KorvaneV10";
};

}  // namespace install
