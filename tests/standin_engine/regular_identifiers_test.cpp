// Names written bare follow SQL Server's rules for regular identifiers (letters of any script,
// ideographs included, then letters, decimal digits, "@", "$", "#", "_"); anything else bare
// is a syntax error, while [brackets] take any name.
#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

using StandinEngineIdentifiers = EngineTest;

TEST_F(StandinEngineIdentifiers, BareNamesFollowTheRulesForRegularIdentifiers) {
  struct Case {
    const char* name;
    const char* created;  // the database that results, or nullptr for a syntax error
    const char* near;     // the token the syntax error names
  };
  const Case cases[] = {
      {"verava9", "verava9", nullptr},
      {"店铺", "店铺", nullptr},
      {"_店铺_01", "_店铺_01", nullptr},
      {"Ünïcødé", "Ünïcødé", nullptr},
      {"Магазин", "Магазин", nullptr},
      {"カタカナ한국어", "カタカナ한국어", nullptr},
      {"店１号", "店１号", nullptr},  // full-width digits go on a name
      {"a$b@c#d", "a$b@c#d", nullptr},
      {"店铺\u3000", "店铺", nullptr},  // an ideographic space ends the name as a blank does
      {"店\u3000铺", nullptr, "铺"},
      {"店（一）", nullptr, "（"},
      {"店，一", nullptr, "，"},
      {"cafe\u0301", nullptr, "\u0301"},  // a combining mark is no letter
      {"A\u00B7B", nullptr, "\u00B7"},
      {"１号店", nullptr, "１"},  // a digit cannot start one
      {"店😀", nullptr, "😀"},      // nor is a supplementary character allowed
      {"$ab", nullptr, "$"},
  };
  auto sa = connect();
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    auto created = run(*sa, std::string("CREATE DATABASE ") + each.name);
    auto found = [&](const std::string& name) {
      return !ok(*sa, "select name from sysdatabases where name = N'" + name + "'").rows().empty();
    };
    if (each.created != nullptr) {
      EXPECT_FALSE(created.any_error()) << created.errors()[0].text;
      EXPECT_TRUE(found(each.created));
      ok(*sa, std::string("DROP DATABASE ") + each.name);
      EXPECT_FALSE(found(each.created));
      continue;
    }
    ASSERT_EQ(created.errors().size(), 1u);
    EXPECT_EQ(created.errors()[0].number, 102);
    EXPECT_EQ(created.errors()[0].severity, 15);
    EXPECT_EQ(created.errors()[0].text, std::string("Incorrect syntax near '") + each.near + "'.");
    EXPECT_THAT(run(*sa, std::string("Drop DATABASE ") + each.name).error_numbers(),
                ::testing::ElementsAre(102));
    // In brackets the same name is taken as it is.
    ok(*sa, std::string("CREATE DATABASE [") + each.name + "]");
    EXPECT_TRUE(found(each.name));
    ok(*sa, std::string("DROP DATABASE [") + each.name + "]");
  }
}

TEST_F(StandinEngineIdentifiers, TheSameRulesHoldForTablesColumnsAndVariables) {
  auto sa = connect();
  ok(*sa, "CREATE TABLE tempdb..商品 (编号 int, 名称 nvarchar(10))");
  ok(*sa, "INSERT INTO tempdb..商品 (编号, 名称) VALUES (1, N'茶')");
  EXPECT_EQ(shown(ok(*sa, "select 名称 from tempdb..商品 where 编号 = 1").rows()), (Rows{{"茶"}}));
  EXPECT_THAT(run(*sa, "select 名称，编号 from tempdb..商品").error_numbers(),
              ::testing::ElementsAre(102));
  EXPECT_EQ(shown(ok(*sa, "select　1").rows()), (Rows{{"1"}}));  // U+3000 between tokens
}

}  // namespace
}  // namespace standin::testing
