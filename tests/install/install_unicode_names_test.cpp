// Names beyond ASCII from the settings file, through whole installations: a name of Chinese
// ideographs goes into the statements bare, exactly as they always read; a name holding the
// ideographic space, full-width punctuation or a combining mark is quoted wherever it stands
// bare otherwise, and installs as that one name.
#include <fstream>

#include "tests/install/install_fixture.h"
#include "tests/install/recording_session.h"

namespace install_tests {
namespace {

struct UnicodeName {
  const char* label;
  const char* dbname;
  const char* logid;
  bool bare;
};

void PrintTo(const UnicodeName& name, std::ostream* out) { *out << name.label; }

class InstallUnicodeNames : public InstallFixture,
                            public ::testing::WithParamInterface<UnicodeName> {
 protected:
  InstallUnicodeNames() {
    auto session = std::make_unique<RecordingSession>();
    session_ = session.get();
    globals_.sqlca = std::move(session);
    std::ofstream(scratch_.path() / "dbinstall.ini")
        << "[database]\ndatabasename=" << GetParam().dbname << "\nlogid=" << GetParam().logid
        << "\n";
  }
  bool sent(const std::string& statement) const {
    const auto& all = session_->statements;
    return std::find(all.begin(), all.end(), statement) != all.end();
  }

  RecordingSession* session_ = nullptr;
};

TEST_P(InstallUnicodeNames, InstallsAsThatOneNameQuotedWhereItIsNoIdentifier) {
  const std::string db = GetParam().dbname;
  const std::string logid = GetParam().logid;
  const std::string db_id = GetParam().bare ? db : "[" + db + "]";
  const std::string logid_argument = GetParam().bare ? logid : "N'" + logid + "'";

  bool result = false;
  open_installer([&](ui::WMain& w) { result = w.wf_installdb(); });
  ASSERT_TRUE(result) << w_main_->text("st_info");
  EXPECT_EQ(databases(), std::vector<std::string>{db});
  EXPECT_TRUE(sent("CREATE DATABASE " + db_id + "  ON PRIMARY (NAME = N'" + db +
                   "_Data', FILENAME = N'c:\\data\\" + db +
                   "_Data.MDF' , SIZE = 12, FILEGROWTH = 30%) LOG ON (NAME = N'" + db +
                   "_Log', FILENAME = N'c:\\data\\" + db +
                   "_Log.LDF' , SIZE = 12, FILEGROWTH = 30%)"));
  EXPECT_TRUE(sent("RESTORE DATABASE " + db_id +
                   " FROM  DISK = N'c:\\qm.tmp' WITH  FILE = 1,  NOUNLOAD ,  STATS = 10,  "
                   "RECOVERY ,  REPLACE ,MOVE 'verava9_log' TO N'c:\\data\\" +
                   db + "_Log.LDF',MOVE 'verava9_data' TO N'c:\\data\\" + db + "_Data.MDF'"));
  EXPECT_TRUE(sent("exec dbo.sp_defaultdb N'" + logid + "', N'" + db + "'"));
  EXPECT_TRUE(sent("use " + db_id));
  EXPECT_EQ(sa_->rows("select dbname from master.dbo.syslogins where name = N'" + logid + "'"),
            std::vector<std::string>{db});

  // Over the first: the old database and its login are removed by these names.
  session_->statements.clear();
  ui_ = rt::HeadlessUi();
  open_installer([&](ui::WMain& w) {
    expect_check_code({""});
    result = w.wf_installdb();
  });
  ASSERT_TRUE(result) << w_main_->text("st_info");
  EXPECT_TRUE(sent("Drop DATABASE " + db_id));
  EXPECT_TRUE(sent("dbo.sp_droplogin " + logid_argument));
  EXPECT_EQ(databases(), std::vector<std::string>{db});
}

INSTANTIATE_TEST_SUITE_P(
    Names, InstallUnicodeNames,
    ::testing::Values(UnicodeName{"Ideographs", "门店数据库", "门店用户", true},
                      UnicodeName{"IdeographicSpace", "门店\u3000数据库", "门店\u3000用户", false},
                      UnicodeName{"FullWidthPunctuation", "门店（总部），库", "用户（一），甲",
                                  false},
                      UnicodeName{"CombiningMark", "cafe\u0301", "use\u0301r", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace install_tests
