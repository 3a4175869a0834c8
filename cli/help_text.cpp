#include "cli/help_text.h"

#include <cstdio>

#include "cli/exit_codes.h"

#ifndef DBINSTALL_VERSION
#define DBINSTALL_VERSION "unknown"
#endif

namespace cli {
namespace {

constexpr const char* kBeforeExitStatus = R"(NAME
    dbinstall - install the KorvaneV10 database on a SQL Server without an operator

SYNOPSIS
    dbinstall [--server NAME] [--data-folder FOLDER] [--template FILE] [--login LOGIN]
              [--chain-mode single|headquarters|branch] [--password-file FILE|-]
              [--replace-existing] [--enable-mixed-mode] [--dry-run] [--json]
              [--config FILE] [--sql-log FILE]
              [--encrypt optional|mandatory|strict] [--trust-server-certificate yes|no]
              [--hostname-in-certificate NAME]
    dbinstall --help | --version

DESCRIPTION
    dbinstall performs the installation of the installer window db_install_pos, with the
    same checks, the same statements and the same texts, for roll-outs that run a command
    and read its exit status. Entries not given as options keep the defaults the window
    shows at start. Like the window, it runs on the SQL Server's own machine: the server
    reads the template from the temporary copy c:\qm.tmp.

OPTIONS
    --server NAME
        The SQL Server: a name or address, "host,port" or "host\instance".
        Default: this machine's name; when the registry lists only named instances,
        "COMPUTER\INSTANCE" (SQLEXPRESS first).
    --data-folder FOLDER
        The folder for the new database's files, as the server names it (D:\data).
        Default: SQLDataRoot from the registry, else "D:", followed by "\data".
    --template FILE
        The template database file (a SQL Server backup, .dat).
        Default: the current directory, then the database's name and ".dat".
    --login LOGIN
        The administrator login. Default: sa. An empty login (--login "") means Windows
        authentication as the account dbinstall runs as, as sqlcmd without -U; a
        "DOMAIN\name" login with its password logs in as that Windows account.
    --chain-mode single|headquarters|branch
        Single store (the default), chain headquarters or chain branch.
    --password-file FILE
        Read the administrator's password from the first line of FILE; "-" reads it from
        standard input. See PASSWORD.
    --replace-existing
        Replace a database of the same name that already exists (the window's check code
        is answered). Without it such a database ends the run with exit status 5 and
        nothing removed. A database with connections under the application's login is
        never replaced (exit status 6).
    --enable-mixed-mode
        When the server takes Windows logins only (Windows Authentication mode), switch it
        to mixed mode (LoginMode 2) and restart its SQL Server service, which ends every
        connection to it, then go on. Without it such a server ends the run with exit
        status 9 and nothing changed; in a dry run the switch is only printed.
    --dry-run
        Connect as the administrator and run the checks (template, existing database, in
        use), print what would be sent or changed ("would send: ...", "would copy: ...",
        "would write: ...", "would write registry: ..."), and change nothing: no
        statement that changes the server is sent, no file is copied, written or deleted,
        the registry is not written.
    --json
        Print one JSON object on standard output at the end: outcome, exit_code, dry_run,
        duration_seconds, the entries used (server, database, login, data_folder,
        template, chain_mode), failed_step (the status text when it stopped),
        server_error, backup (the copy of the old database, if one was made),
        restored_old_database and old_database_copy (see OLD DATABASE), warnings, error,
        messages, log, and in a dry run dry_run_actions. The progress lines then go to
        standard error.
    --config FILE
        Read options from section [dbinstall] of the ini file FILE: the keys server,
        data-folder, template, login, chain-mode, password-file, replace-existing and
        enable-mixed-mode (yes or no), sql-log, encrypt, trust-server-certificate and
        hostname-in-certificate.
        Options on the command line win. Other sections are ignored, so
        the section may be kept in dbinstall.ini.
    --sql-log FILE
        Append every connection and statement sent to the server to FILE, one a line, a
        failure followed by a line "-- failed: ERROR".
    --encrypt optional|mandatory|strict
        How the connection is encrypted: optional (only when the server insists),
        mandatory (always), strict (TDS 8, for a SQL Server 2022 set to force strict
        encryption; ODBC Driver 18 and later). Default: the driver's own (Driver 18
        encrypts).
    --trust-server-certificate yes|no
        Take the server's certificate as it is (yes) or check it (no). Default: yes for a
        server on this machine, no for another.
    --hostname-in-certificate NAME
        The name the server's certificate carries, when it is not the server's name.
    -h, --help
        Print this page.
    --version
        Print the version.

    Each option is given at most once, as "--option VALUE" or "--option=VALUE".

PASSWORD
    The administrator's password is never taken from the command line, where the process
    list would show it. It comes from --password-file, else from the environment variable
    DBINSTALL_ADMIN_PASSWORD, else it is empty (as in the window). Neither it nor the
    application login's password is ever printed or written to a log: where one stands as
    a word (in a statement, in a server's message), the line shows "******" in its place.
    An error about --password-file, --config or --sql-log names the option, never the
    value, which may be a password given by mistake.

OUTPUT
    Standard output: each line of the installer's progress log as it is written; the
    restore's progress as "STATUS PERCENT%"; in a dry run what would be done. Standard
    error: the texts of the installer's message boxes as "TITLE: TEXT" and dbinstall's
    own notes as "dbinstall: ...". All text is UTF-8.

OLD DATABASE
    Before an existing database is dropped it is copied to the data folder
    (<database>_<yyyymmdd_hhmmss>.bak). When a later step fails, the run still ends
    with exit status 7, after the copy has been restored over the database's name and
    the application's login made again: restored_old_database is true and
    old_database_copy names the copy. When that fails too, restored_old_database is
    false and the copy (never deleted) holds the old data. null: nothing had to be put
    back. A run that finds copies an earlier run left without completing (killed, or
    its machine went down) names them in its log before anything else.

)";

constexpr const char* kAfterExitStatus = R"(
ENVIRONMENT
    DBINSTALL_ADMIN_PASSWORD   the administrator's password (see PASSWORD)
    DBINSTALL_ODBC_DRIVER      the ODBC driver (Linux: FreeTDS; Windows: the newest SQL Server
                               driver installed)
    DBINSTALL_TDS_VERSION      the TDS version FreeTDS asks for (7.4; SQL Server 2000: 7.1)
    DBINSTALL_REGISTRY         Linux: the registry stand-in file
    DBINSTALL_DRIVE_ROOT       Linux: the directory that stands for the drives (c:\ ...)

FILES
    dbinstall.ini
        Section [database], keys databasename (the database to install, default verava9)
        and logid (the application's login, default verava9); section [connection], keys
        encrypt, trustservercertificate and hostnameincertificate (as the options above,
        which win over them); looked up in the current directory, then beside the
        program.

EXAMPLES
    Install a branch, the password in the environment:
        DBINSTALL_ADMIN_PASSWORD=... dbinstall --data-folder 'D:\data' \
            --template /srv/verava9.dat --chain-mode branch --json

    See what would happen over an existing database, the password on standard input:
        cat pw.txt | dbinstall --password-file - --replace-existing --dry-run
)";

}  // namespace

std::string help_text() {
  std::string text = kBeforeExitStatus;
  text += "EXIT STATUS\n";
  for (const ExitCodeInfo& info : exit_code_table()) {
    char number[8];
    std::snprintf(number, sizeof number, "%-4d", static_cast<int>(info.code));
    text += std::string("    ") + number + std::string(info.outcome) + "\n        " +
            std::string(info.meaning) + "\n";
  }
  text += kAfterExitStatus;
  return text;
}

std::string version_text() { return std::string("dbinstall ") + DBINSTALL_VERSION; }

}  // namespace cli
