// The ODBC session against the SQL Server stand-in, over unixODBC and FreeTDS.
#include "runtime/odbc/odbc_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/standin_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A loopback socket that takes connections (the kernel completes the handshake) but never
// says a word: a server that hangs.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot open a listening socket";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() {
    if (fd_ >= 0) close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Sets an environment variable for a while; the session reads its settings at connect.
class EnvironmentOverride {
 public:
  EnvironmentOverride(const char* name, const char* value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    setenv(name, value, 1);
  }
  ~EnvironmentOverride() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// A port nobody listens on: bound once for a free number, then released.
int unused_port() {
  SilentListener probe;
  return probe.port();
}

class SessionOdbc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = std::make_unique<testsupport::StandinProcess>(); }
  static void TearDownTestSuite() { standin_.reset(); }
  void SetUp() override { standin_->set_faults(""); }

  static std::unique_ptr<rt::OdbcSession> session_for(const std::string& login,
                                                      const std::string& password,
                                                      const std::string& server = "") {
    auto session = std::make_unique<rt::OdbcSession>();
    session->dbms_name = "MSS Microsoft SQL Server 6.x";
    session->server_name = server.empty() ? standin_->server() : server;
    session->database_name = "master";
    session->login_id = login;
    session->login_password = password;
    session->auto_commit = true;
    return session;
  }

  static std::unique_ptr<rt::OdbcSession> connected_as_sa() {
    auto session = session_for("sa", standin_->sa_password());
    session->connect();
    EXPECT_EQ(session->result_code, 0) << session->error_text;
    return session;
  }

  // Runs `sql` and expects it to work.
  static void run(rt::OdbcSession& session, const std::string& sql) {
    session.execute_immediate(sql);
    EXPECT_EQ(session.result_code, 0) << sql << ": " << session.error_text;
  }

  static std::string select_text(rt::OdbcSession& session, const std::string& sql,
                                 const std::vector<std::string>& inputs = {}) {
    std::string value = "<untouched>";
    session.select_into(sql, inputs, {&value});
    EXPECT_EQ(session.result_code, 0) << sql << ": " << session.error_text;
    return value;
  }

  static std::unique_ptr<testsupport::StandinProcess> standin_;
};

std::unique_ptr<testsupport::StandinProcess> SessionOdbc::standin_;

TEST_F(SessionOdbc, ConnectsToMasterAndRefusesAWrongPassword) {
  auto session = session_for("sa", "Wrong-Passw0rd!");
  session->connect();
  EXPECT_EQ(session->result_code, -1);
  EXPECT_NE(session->error_text.find("Login failed for user 'sa'."), std::string::npos)
      << session->error_text;
  EXPECT_EQ(session->error_text.find("Wrong-Passw0rd!"), std::string::npos);
  EXPECT_EQ(session->error_text.find("[FreeTDS]"), std::string::npos);
  EXPECT_FALSE(session->connected());

  session->login_password = standin_->sa_password();
  session->connect();
  ASSERT_EQ(session->result_code, 0) << session->error_text;
  EXPECT_EQ(session->error_text, "");
  EXPECT_TRUE(session->connected());
  EXPECT_EQ(select_text(*session, "select db_name()"), "master");

  // A failed connect ends the connection it replaces.
  session->login_password = "Wrong-Passw0rd!";
  session->connect();
  EXPECT_EQ(session->result_code, -1);
  EXPECT_FALSE(session->connected());

  session->disconnect();
  session->disconnect();
  EXPECT_EQ(session->result_code, 0);
  EXPECT_FALSE(session->connected());
}

TEST_F(SessionOdbc, LocalMachineNamesReachThisMachine) {
  for (const std::string host : {"(local)", "."}) {
    auto session =
        session_for("sa", standin_->sa_password(), host + "," + std::to_string(standin_->port()));
    session->connect();
    EXPECT_EQ(session->result_code, 0) << host << ": " << session->error_text;
  }
}

// The encryption asked for reaches FreeTDS: a server that forces encryption refuses only the
// connection that will not encrypt (FreeTDS's own default asks for it, and gets it).
TEST_F(SessionOdbc, EncryptionChoiceReachesFreeTds) {
  using rt::odbc::EncryptMode;
  testsupport::StandinProcess forcing("Sa-Passw0rd!", {}, {"--force-encryption"});
  const std::pair<EncryptMode, bool> cases[] = {
      {EncryptMode::driver_default, true},
      {EncryptMode::optional, false},
      {EncryptMode::mandatory, true},
      {EncryptMode::strict, true},
  };
  for (const auto& [mode, connects] : cases) {
    auto session = session_for("sa", forcing.sa_password(), forcing.server());
    session->set_encryption({mode});
    session->connect();
    EXPECT_EQ(session->connected(), connects) << static_cast<int>(mode) << session->error_text;
    EXPECT_EQ(session->result_code, connects ? 0 : -1) << static_cast<int>(mode);
  }
}

TEST_F(SessionOdbc, NoServerListeningIsRefusedWithoutWaiting) {
  auto session = session_for("sa", "x", "127.0.0.1," + std::to_string(unused_port()));
  const auto start = Clock::now();
  session->connect();
  EXPECT_EQ(session->result_code, -1);
  EXPECT_FALSE(session->error_text.empty());
  EXPECT_FALSE(session->connected());
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(SessionOdbc, ServerThatNeverAnswersIsRefusedAfterTheLoginTimeout) {
  SilentListener silent;
  auto session = session_for("sa", "x", "127.0.0.1," + std::to_string(silent.port()));
  session->set_login_timeout(1);  // the installer's 5 s would only make the test slow
  int hook_calls = 0;
  session->set_wait_hook([&] { ++hook_calls; });
  const auto start = Clock::now();
  session->connect();
  EXPECT_EQ(session->result_code, -1);
  EXPECT_FALSE(session->error_text.empty());
  EXPECT_FALSE(session->connected());
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_GT(hook_calls, 10);  // the window kept painting while the login waited
}

// A driver that would wait for ever (FreeTDS's "auto" version retries a silent server with
// no time-out) still gives the session back within its own deadline.
TEST_F(SessionOdbc, LoginThatNeverEndsIsGivenUp) {
  SilentListener silent;
  auto session = session_for("sa", "x", "127.0.0.1," + std::to_string(silent.port()));
  session->set_login_timeout(1);
  const auto start = Clock::now();
  {
    EnvironmentOverride tds_version("DBINSTALL_TDS_VERSION", "auto");
    session->connect();
  }
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(session->result_code, -1);
  EXPECT_FALSE(session->error_text.empty());
  EXPECT_FALSE(session->connected());

  // The session is usable again at once.
  session->server_name = standin_->server();
  session->login_password = standin_->sa_password();
  session->connect();
  EXPECT_EQ(session->result_code, 0) << session->error_text;
}

TEST_F(SessionOdbc, DriverComesFromTheEnvironment) {
  auto session = session_for("sa", standin_->sa_password());
  {
    EnvironmentOverride driver("DBINSTALL_ODBC_DRIVER", "No Such ODBC Driver");
    session->connect();
  }
  EXPECT_EQ(session->result_code, -1);
  EXPECT_NE(session->error_text.find("not found"), std::string::npos) << session->error_text;
  EXPECT_EQ(session->error_text.find("[unixODBC]"), std::string::npos) << session->error_text;
}

TEST_F(SessionOdbc, EachStatementReportsItsOutcome) {
  auto session = connected_as_sa();
  struct Case {
    std::string sql;
    long code;
    std::string error_part;  // empty: error_text must be empty
  };
  const Case cases[] = {
      {"select 1", 0, ""},
      {"selec 1 frm", -1, "Incorrect syntax near"},
      {"select * from no_such_table", -1, "Invalid object name 'no_such_table'."},
      {"print 'just a note'", 0, ""},
      // every result of a batch is read; an error in a later one still fails the batch
      {"select 1 select 2 print 'x' select 3", 0, ""},
      {"select 1 select * from no_such_table", -1, "Invalid object name 'no_such_table'."},
      {"select * from no_such_table select 1", -1, "Invalid object name 'no_such_table'."},
  };
  for (const Case& c : cases) {
    session->execute_immediate(c.sql);
    EXPECT_EQ(session->result_code, c.code) << c.sql << ": " << session->error_text;
    if (c.error_part.empty()) {
      EXPECT_EQ(session->error_text, "") << c.sql;
    } else {
      EXPECT_NE(session->error_text.find(c.error_part), std::string::npos)
          << c.sql << ": " << session->error_text;
      EXPECT_EQ(session->error_text.find('['), std::string::npos) << session->error_text;
    }
    // The connection is ready for the next statement either way.
    std::int32_t next = 0;
    session->select_into("select 42", {}, {&next});
    EXPECT_EQ(session->result_code, 0) << "after " << c.sql << ": " << session->error_text;
    EXPECT_EQ(next, 42) << "after " << c.sql;
  }
}

TEST_F(SessionOdbc, ErrorTextIsTheServersOwnMessage) {
  auto session = connected_as_sa();
  standin_->set_faults("fail 50002 16 /real_error/ Something went wrong.\n");
  session->execute_immediate("select 'real_error'");
  EXPECT_EQ(session->result_code, -1);
  EXPECT_EQ(session->error_text, "Something went wrong.");
  EXPECT_TRUE(session->connected());

  // A success clears the text of the failure before it.
  session->execute_statement("select 1");
  EXPECT_EQ(session->result_code, 0);
  EXPECT_EQ(session->error_text, "");
}

TEST_F(SessionOdbc, RestoreWithProgressMessagesSucceedsAndAFailedOneSaysWhy) {
  auto session = connected_as_sa();
  run(*session, "create database sess_restore");
  run(*session, "backup database sess_restore to disk = 'c:\\sess_restore.bak'");
  session->execute_immediate(
      "restore database sess_restore from disk = 'c:\\sess_restore.bak' with replace");
  EXPECT_EQ(session->result_code, 0) << session->error_text;
  EXPECT_EQ(session->error_text, "");

  session->execute_immediate(
      "restore database sess_restore from disk = 'c:\\no_such_backup.bak' with replace");
  EXPECT_EQ(session->result_code, -1);
  const auto device = session->error_text.find("no_such_backup.bak");
  const auto abnormal = session->error_text.find("RESTORE DATABASE is terminating abnormally.");
  EXPECT_NE(device, std::string::npos) << session->error_text;
  EXPECT_NE(abnormal, std::string::npos) << session->error_text;
  EXPECT_LT(device, abnormal) << "messages keep the server's order";
  run(*session, "drop database sess_restore");
}

TEST_F(SessionOdbc, RestorePercentagesReachTheMessageHookInOrder) {
  auto session = connected_as_sa();
  run(*session, "create database sess_stats");
  run(*session, "backup database sess_stats to disk = 'c:\\sess_stats.bak'");
  std::vector<std::string> percentages;
  std::vector<long> others;
  session->set_message_hook([&](const rt::Session::ServerMessage& message) {
    if (message.number == 3211) {
      percentages.push_back(message.text);
    } else {
      others.push_back(message.number);
    }
  });
  run(*session,
      "restore database sess_stats from disk = 'c:\\sess_stats.bak' with stats = 10, "
      "replace");
  std::vector<std::string> expected;
  for (int percent = 10; percent <= 100; percent += 10)
    expected.push_back(std::to_string(percent) + " percent processed.");
  EXPECT_EQ(percentages, expected);
  EXPECT_FALSE(others.empty()) << "the pages processed and the closing message";
  EXPECT_EQ(session->error_text, "");

  // A restore cut off half way hands over what came before the connection broke.
  percentages.clear();
  standin_->set_faults("drop /restore database/\n");
  session->execute_immediate(
      "restore database sess_stats from disk = 'c:\\sess_stats.bak' "
      "with stats = 10, replace");
  EXPECT_EQ(session->result_code, -1);
  EXPECT_EQ(percentages, std::vector<std::string>(expected.begin(), expected.begin() + 5));
  standin_->set_faults("");
  session->set_message_hook({});
  session = connected_as_sa();
  run(*session, "drop database sess_stats");
}

TEST_F(SessionOdbc, SelectRowsReadsEveryRowAndFailuresCarryTheServersNumbers) {
  auto session = connected_as_sa();
  rt::Session::Rows rows;
  session->select_rows(
      "select name, dbid from master.dbo.sysdatabases where dbid <= ? order by dbid", {"2"}, rows);
  EXPECT_EQ(session->result_code, 0) << session->error_text;
  EXPECT_EQ(rows, (rt::Session::Rows{{"master", "1"}, {"tempdb", "2"}}));

  session->select_rows("select name from master.dbo.sysdatabases where name = ?", {"nowhere"},
                       rows);
  EXPECT_EQ(session->result_code, 100);
  EXPECT_TRUE(rows.empty());

  session->select_rows("restore filelistonly from disk = N'c:\\no_such_backup.bak'", {}, rows);
  EXPECT_EQ(session->result_code, -1);
  EXPECT_EQ(session->error_numbers, (std::vector<long>{3201, 3013})) << session->error_text;
  EXPECT_TRUE(rows.empty());

  std::string value;
  session->select_into("select 1", {}, {&value});
  EXPECT_TRUE(session->error_numbers.empty()) << "a success clears them";
}

TEST_F(SessionOdbc, SelectIntoBindsInputsAndFillsTheFirstRow) {
  auto session = connected_as_sa();
  run(*session, "create table sess_people (id int, name nvarchar(50))");
  run(*session,
      "insert into sess_people values (1, N'O''Brien 单店') "
      "insert into sess_people values (2, N'second') "
      "insert into sess_people values (3, N'third')");

  std::int32_t id = 0;
  std::string name;
  session->select_into("select id, name from sess_people where name = ?", {"O'Brien 单店"},
                       {&id, &name});
  EXPECT_EQ(session->result_code, 0) << session->error_text;
  EXPECT_EQ(id, 1);
  EXPECT_EQ(name, "O'Brien 单店");

  // Several rows: the first one counts, the rest is discarded.
  session->select_into("select id, name from sess_people order by id desc", {}, {&id, &name});
  EXPECT_EQ(session->result_code, 0) << session->error_text;
  EXPECT_EQ(id, 3);
  EXPECT_EQ(name, "third");

  std::int16_t count16 = 0;
  std::int32_t count32 = 0;
  session->select_into("select count(*) from sess_people where id > ?", {"1"}, {&count16});
  EXPECT_EQ(session->result_code, 0) << session->error_text;
  EXPECT_EQ(count16, 2);
  session->select_into("select count ( id ) from sess_people", {}, {&count32});
  EXPECT_EQ(count32, 3);

  // An input is a value, never part of the text: a quote inside it matches nothing.
  name = "<untouched>";
  session->select_into("select name from sess_people where name = ?", {"x' or '1'='1"}, {&name});
  EXPECT_EQ(session->result_code, 100) << session->error_text;
  EXPECT_EQ(session->error_text, "");
  EXPECT_EQ(name, "<untouched>");

  session->select_into("select name from no_such_table where name = ?", {"x"}, {&name});
  EXPECT_EQ(session->result_code, -1);
  EXPECT_NE(session->error_text.find("Invalid object name"), std::string::npos);

  run(*session, "drop table sess_people");
}

TEST_F(SessionOdbc, DoubleQuotesMakeStringConstants) {
  auto session = connected_as_sa();
  run(*session, "create table sess_vars (sys_var_id nvarchar(30), v int)");
  run(*session, "insert into sess_vars values ('Is_Distributed', 1)");
  EXPECT_EQ(select_text(*session, "select \"a string\""), "a string");

  session->execute_statement("Delete from sess_vars where sys_var_id =\"Is_Distributed\" ");
  EXPECT_EQ(session->result_code, 0) << session->error_text;
  std::int32_t left = -1;
  session->select_into("select count(*) from sess_vars", {}, {&left});
  EXPECT_EQ(left, 0);
  run(*session, "drop table sess_vars");
}

TEST_F(SessionOdbc, ChineseTravelsIntactBothWays) {
  auto session = connected_as_sa();
  std::string unicode_literal;
  std::string plain_literal;
  session->select_into("select N'单店', '连锁总部'", {}, {&unicode_literal, &plain_literal});
  EXPECT_EQ(session->result_code, 0) << session->error_text;
  EXPECT_EQ(unicode_literal, "单店");
  EXPECT_EQ(plain_literal, "连锁总部");

  run(*session, "create table sess_names (name nvarchar(20))");
  run(*session, "insert into sess_names values (N'连锁分店')");
  EXPECT_EQ(select_text(*session, "select name from sess_names where name = ?", {"连锁分店"}),
            "连锁分店");
  run(*session, "drop table sess_names");
}

TEST_F(SessionOdbc, LostConnectionFailsCleanlyAndAllowsReconnecting) {
  // The server closes the connection mid-statement: without a word, or after a fatal error.
  const std::string faults[] = {
      "drop /pull_the_plug/\n",
      "fail 50003 20 /pull_the_plug/ Fatal trouble on the server.\n",
  };
  for (const std::string& fault : faults) {
    auto session = connected_as_sa();
    standin_->set_faults(fault);
    session->execute_immediate("select 'pull_the_plug'");
    EXPECT_EQ(session->result_code, -1) << fault;
    EXPECT_NE(session->error_text.find("The connection to the server was lost."), std::string::npos)
        << session->error_text;
    EXPECT_FALSE(session->connected()) << fault;

    session->execute_immediate("select 1");
    EXPECT_EQ(session->result_code, -1);
    EXPECT_FALSE(session->error_text.empty());

    standin_->set_faults("");
    session->connect();
    EXPECT_EQ(session->result_code, 0) << session->error_text;
    EXPECT_EQ(select_text(*session, "select 'back'"), "back");
  }
}

TEST_F(SessionOdbc, PasswordsWithConnectionStringCharactersWork) {
  auto admin = connected_as_sa();
  struct Case {
    std::string login, password, password_literal;
  };
  const Case cases[] = {
      {"sess_odd1", "p;}= 'w{d", "p;}= ''w{d"},
      {"sess_odd2", " blanks at both ends ", " blanks at both ends "},
      {"sess_odd3", "密码;单店}", "密码;单店}"},
      // FreeTDS 1.3 cannot read these from a connection string in any form.
      {"sess_odd4", "a};b", "a};b"},
      {"sess_odd5", " }; ", " }; "},
      {"sess_odd6", "{x};}", "{x};}"},
      {"odd};login{", "}};=;{", "}};=;{"},
      // Braces, "=" and blanks where a connection-string parser looks.
      {"sess_odd7", "ends in }", "ends in }"},
      {"sess_odd8", "{", "{"},
      {"sess_odd9", "=", "="},
      {"sess_odd10", "}}", "}}"},
  };
  for (const Case& c : cases) {
    run(*admin, "exec sp_addlogin '" + c.login + "', N'" + c.password_literal + "'");
    auto session = session_for(c.login, c.password);
    session->connect();
    EXPECT_EQ(session->result_code, 0) << c.login << ": " << session->error_text;

    // The same password with a character less is refused and never echoed.
    auto wrong = session_for(c.login, c.password.substr(0, c.password.size() - 1));
    wrong->connect();
    EXPECT_EQ(wrong->result_code, -1) << c.login;
    if (wrong->login_password.size() > 1) {
      EXPECT_EQ(wrong->error_text.find(wrong->login_password), std::string::npos)
          << wrong->error_text;
    }
  }
}

TEST_F(SessionOdbc, WaitHookRunsWhileAStatementIsSlow) {
  auto session = connected_as_sa();
  standin_->set_faults("delay 500 /take_your_time/\n");
  int hook_calls = 0;
  bool reentry_refused = false;
  session->set_wait_hook([&] {
    ++hook_calls;
    // A repaint that tries to start another statement is turned away, not run.
    if (hook_calls == 2) {
      session->execute_immediate("select 1");
      reentry_refused = session->result_code == -1;
    }
  });
  session->execute_immediate("select 'take_your_time'");
  EXPECT_EQ(session->result_code, 0) << session->error_text;
  EXPECT_GE(hook_calls, 5);
  EXPECT_TRUE(reentry_refused);
}

TEST_F(SessionOdbc, OperationsWithoutAConnectionFail) {
  auto session = session_for("sa", standin_->sa_password());
  std::string value;
  session->select_into("select 1", {}, {&value});
  EXPECT_EQ(session->result_code, -1);
  EXPECT_FALSE(session->error_text.empty());
  session->execute_statement("delete from x");
  EXPECT_EQ(session->result_code, -1);
}

}  // namespace
