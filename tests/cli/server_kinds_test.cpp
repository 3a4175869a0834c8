// Whole installations by dbinstall against the kinds of SQL Server that shops run, each over a
// store's database with a row of its own: each kind either installs (the application's logins
// log in afterwards) or refuses before the drop, the store's row intact.
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

enum class Expect { Installs, Refused };

struct ServerKind {
  const char* name;
  std::vector<std::string> standin_options;
  Expect expect;
  // Of a refused kind: what the reason on the status line names.
  const char* refused_for = "";
  install_tests::TemplateOptions template_options = {};
  // The template is made on a server started with these options (another release, room for
  // it) instead of on the shop's own.
  std::optional<std::vector<std::string>> template_server = std::nullopt;
  // The administrator's login and password, when not sa's.
  const char* administrator = "sa";
  const char* password = "Sa-Passw0rd!";
};

std::ostream& operator<<(std::ostream& out, const ServerKind& kind) { return out << kind.name; }

const ServerKind kServerKinds[] = {
    // A domain's password policy would refuse the fixed password "wnqzpte".
    {"Express2008R2NamedInstanceWithPasswordPolicy",
     {"--version", "2008R2", "--edition", "express", "--instance", "SQLEXPRESS",
      "--password-policy"},
     Expect::Installs},
    {"Standard2012", {"--version", "2012", "--edition", "standard"}, Expect::Installs},
    // Express's documented cap; the stand-in's files stay small whatever size they declare.
    {"Express2016WithATemplatePastItsCap",
     {"--version", "2016", "--edition", "express"},
     Expect::Refused,
     "10241 MB超过了SQL Server 2016 Express每个数据库10240 MB的上限",
     {.data_size_mb = 10241},
     std::vector<std::string>{"--version", "2016"}},
    {"Developer2019", {}, Expect::Installs},
    {"Standard2016WithATemplateFrom2019",
     {"--version", "2016", "--edition", "standard"},
     Expect::Refused,
     "由SQL Server 2019制作，比数据库服务器的SQL Server 2016新",
     {},
     std::vector<std::string>{"--version", "2019"}},
    // Older releases cannot even list a newer backup format (3241).
    {"Express2008R2WithATemplateFrom2012",
     {"--version", "2008R2", "--edition", "express"},
     Expect::Refused,
     "不是这台服务器能读取的SQL Server数据库备份",
     {},
     std::vector<std::string>{"--version", "2012"}},
    {"Express2019OnAPcWithADiskTooSmallForTheTemplate",
     {"--edition", "express", "--free-mb", "C=25"},
     Expect::Refused,
     "C盘空间不足",
     {.data_size_mb = 20},
     std::vector<std::string>{}},
    // A model database someone made larger than the 12 MB the new database used to start at.
    {"Standard2016WithALargerModel",
     {"--version", "2016", "--edition", "standard", "--model-mb", "40"},
     Expect::Installs},
    {"Express2022WithForcedEncryption",
     {"--version", "2022", "--edition", "express", "--force-encryption"},
     Expect::Installs},
    // Express's default: Windows Authentication mode and sa disabled. The administrator logs in
    // as a Windows account; the application's own login could not.
    {"Express2019InWindowsAuthenticationMode",
     {"--edition", "express", "--windows-auth-only", "--sa-disabled", "--windows-login",
      "POS\\admin:Adm1n-pw"},
     Expect::Refused,
     "只允许Windows身份验证",
     {},
     std::nullopt,
     "POS\\admin",
     "Adm1n-pw"},
};

class ServerKinds : public CliFixture, public ::testing::WithParamInterface<ServerKind> {
 protected:
  ServerKinds()
      : CliFixture(GetParam().password, GetParam().standin_options, GetParam().administrator) {}

  void SetUp() override {
    const ServerKind& kind = GetParam();
    if (!kind.template_server) {
      // The fixture's template is this server's own; one of another size replaces it.
      if (kind.template_options.data_size_mb != 0) {
        std::filesystem::remove(template_);
        template_ =
            install_tests::make_template(*sa_, standin_.root(), "verava9", kind.template_options);
      }
    } else {
      testsupport::StandinProcess maker("Sa-Passw0rd!", {}, *kind.template_server);
      install_tests::ServerProbe maker_sa(maker.port(), "sa", maker.sa_password());
      auto made =
          install_tests::make_template(maker_sa, maker.root(), "verava9", kind.template_options);
      std::filesystem::copy_file(made, template_,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    make_store_database();
  }

  // What an earlier installation leaves: the store's database and the application's login
  // made sysadmin.
  void make_store_database() {
    make_store_database_without_login();
    sa_->run("CREATE LOGIN [verava9] WITH PASSWORD = N'wnqzpte', CHECK_POLICY = OFF");
    sa_->run("EXEC sp_addsrvrolemember N'verava9', N'sysadmin'");
  }

  std::vector<std::string> store_row() {
    return sa_->rows(
        "select sys_var_value from verava9.dbo.t_sys_system where sys_var_id = "
        "'OldShop'");
  }
};

TEST_P(ServerKinds, InstallOrRefuseBeforeTheDrop) {
  const ServerKind& kind = GetParam();
  ProcessResult run =
      dbinstall(install_arguments({"--login", kind.administrator, "--replace-existing", "--json"}));
  const int wanted = kind.expect == Expect::Installs ? 0 : 9;
  ASSERT_EQ(run.exit_code, wanted) << run.out << run.err;
  if (kind.expect == Expect::Refused) {
    EXPECT_NE(report_of(run)["failed_step"].get<std::string>().find(kind.refused_for),
              std::string::npos)
        << run.out;
    EXPECT_EQ(store_row(), std::vector<std::string>{"7"});
    return;
  }
  EXPECT_EQ(chain_mode_row(), "Is_Distributed|单店|0||1");
  EXPECT_TRUE(store_row().empty());
  // The application logs in with its login, which is also the fixed one here.
  install_tests::ServerProbe application(standin_.port(), "verava9", "wnqzpte");
  EXPECT_TRUE(application.connected());
}

INSTANTIATE_TEST_SUITE_P(ShopServers, ServerKinds, ::testing::ValuesIn(kServerKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The encryption asked for reaches the driver: a server that forces encryption refuses only the
// run that will not encrypt, and a [connection] setting of dbinstall.ini gives way to the
// option.
class DbinstallEncryption : public CliFixture {
 protected:
  DbinstallEncryption() : CliFixture("Sa-Passw0rd!", {"--force-encryption"}) {}
};

TEST_F(DbinstallEncryption, OnlyARunThatWillNotEncryptIsRefused) {
  std::ofstream(scratch_.path() / "dbinstall.ini") << "[connection]\nencrypt=optional\n";
  ProcessResult plain = dbinstall(install_arguments());
  EXPECT_EQ(plain.exit_code, 4) << plain.err;
  ProcessResult encrypted = dbinstall(install_arguments({"--encrypt", "mandatory"}));
  EXPECT_EQ(encrypted.exit_code, 0) << encrypted.err;
  EXPECT_EQ(chain_mode_row(), "Is_Distributed|单店|0||1");
}

}  // namespace
}  // namespace cli_tests
