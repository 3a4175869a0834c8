// The names checked before anything is sent: which the server would refuse, and that the
// window refuses them with a box before it sends anything.
#include "install/name_check.h"

#include "tests/core/window_fixture.h"

namespace {

using install::NamedEntry;
using install::NameFault;

struct NameCase {
  const char* name;
  std::string database = "verava9", app_login = "verava9", admin_login = "sa";
  std::optional<NamedEntry> entry;  // none: accepted
  NameFault fault = NameFault::empty;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class NameChecks : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameChecks, RefuseWhatTheServerWouldNotTake) {
  install::Entries entries;
  entries.database = GetParam().database;
  entries.app_login = GetParam().app_login;
  entries.admin_login = GetParam().admin_login;
  auto problem = install::name_problem(entries);
  ASSERT_EQ(problem.has_value(), GetParam().entry.has_value());
  if (!problem) return;
  EXPECT_EQ(problem->entry, *GetParam().entry);
  EXPECT_EQ(problem->fault, GetParam().fault);
}

NameCase database(const char* label, std::string name, std::optional<NameFault> fault) {
  NameCase c{label};
  c.database = std::move(name);
  if (fault) c.entry = NamedEntry::database, c.fault = *fault;
  return c;
}
NameCase app_login(const char* label, std::string name, std::optional<NameFault> fault) {
  NameCase c{label};
  c.app_login = std::move(name);
  if (fault) c.entry = NamedEntry::application_login, c.fault = *fault;
  return c;
}
NameCase admin_login(const char* label, std::string name, std::optional<NameFault> fault) {
  NameCase c{label};
  c.admin_login = std::move(name);
  if (fault) c.entry = NamedEntry::administrator_login, c.fault = *fault;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameChecks,
    ::testing::Values(
        // What the statements delimit is a name like any other.
        database("DelimitedNamesAreNames", "shop's [main] db; --", std::nullopt),
        database("Ideographs", "门店\u3000数据库", std::nullopt),
        // Characters, not bytes: 123 ideographs are 369 bytes.
        database("LongestDatabase", repeated("库", 123), std::nullopt),
        database("DatabaseOneTooLong", repeated("库", 124), NameFault::too_long),
        database("SupplementaryCharactersCountTwice", repeated("\U00020000", 62),
                 NameFault::too_long),
        database("EmptyDatabase", "", NameFault::empty),
        database("TrailingBlank", "shop ", NameFault::blank_at_an_end),
        database("LeadingIdeographicSpace", "\u3000shop", NameFault::blank_at_an_end),
        database("LineBreak", "shop\nb", NameFault::control_character),
        database("FileNameCharacter", "shop:b", NameFault::not_in_a_file_name),
        database("SystemDatabase", "Master", NameFault::reserved),
        app_login("LongestLogin", std::string(128, 'l'), std::nullopt),
        app_login("LoginOneTooLong", std::string(129, 'l'), NameFault::too_long),
        app_login("EmptyLogin", "", NameFault::empty),
        app_login("SaInsideAName", "sales", std::nullopt),
        app_login("Sa", "SA", NameFault::reserved),
        app_login("ServerRole", "sysadmin", NameFault::reserved),
        app_login("CertificateLogin", "##MS_Agent##", NameFault::reserved),
        app_login("WindowsLogin", "SHOP\\pos", NameFault::backslash),
        app_login("FileNameCharacterInALogin", "pos:1", std::nullopt),
        admin_login("WindowsAuthentication", "", std::nullopt),
        admin_login("AdministratorWindowsLogin", "SHOP\\admin", std::nullopt),
        admin_login("AdministratorTooLong", std::string(129, 'a'), NameFault::too_long)),
    [](const auto& info) { return std::string(info.param.name); });

class ScriptedNameCheck : public testing_support::WindowFixture {};

TEST_F(ScriptedNameCheck, TheWindowWarnsAndSendsNothing) {
  write_file("dbinstall.ini", "[database]\ndatabasename=\nlogid=pos\n");
  write_file("template.dat", "backup");
  bool installed = true;
  open_main([&](ui::WMain& w) {
    ui.type(w, "sle_sourcedb", (scratch.path() / "template.dat").string());
    installed = w.wf_installdb();
  });
  EXPECT_FALSE(installed);
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].title, "警告");
  EXPECT_EQ(ui.messages()[0].text,
            "数据库名称是空的，SQL Server不接受这个名称。\r\n"
            "请改正设置文件dbinstall.ini中[database]的databasename，然后重新安装。"
            "服务器上没有做任何改动。");
  // Its reason stays where a refusal's does.
  EXPECT_EQ(w_main->text("st_info"), "数据库名称是空的，SQL Server不接受这个名称。");
  EXPECT_EQ(log_lines().back(), "数据库名称是空的，SQL Server不接受这个名称。");
  EXPECT_TRUE(session->calls.empty());
}

}  // namespace
