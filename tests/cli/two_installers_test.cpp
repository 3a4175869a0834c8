// Two dbinstall runs over the same store's database at once (two operators, a roll-out started
// twice), the second started a moment after the first while the server takes its time over
// the BACKUP: exactly one installs, the other is refused with its own status before it changes
// anything, and the store's rows are in the copy the first made.
#include <chrono>
#include <future>
#include <thread>

#include "cli/exit_codes.h"
#include "tests/cli/cli_fixture.h"

namespace cli_tests {
namespace {

const std::vector<std::string> kOldSales = {"1|第一笔", "2|第二笔"};

class DbinstallTwoAtOnce : public CliFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    install_once();
    add_sales();
  }
};

TEST_P(DbinstallTwoAtOnce, OneInstallsTheOtherIsRefusedAndTheRowsAreInTheCopy) {
  standin_.set_faults("delay 700 /^BACKUP DATABASE/\n");
  const auto arguments = install_arguments({"--replace-existing", "--json"});
  auto first = std::async(std::launch::async, [&] { return dbinstall(arguments); });
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  ProcessResult second = dbinstall(arguments);
  ProcessResult one = first.get();
  standin_.set_faults("");

  std::vector<ProcessResult*> installed, refused;
  for (ProcessResult* run : {&one, &second}) {
    if (run->exit_code == 0) installed.push_back(run);
    if (run->exit_code == static_cast<int>(cli::ExitCode::another_installation))
      refused.push_back(run);
  }
  ASSERT_EQ(installed.size(), 1u) << one.err << second.err;
  ASSERT_EQ(refused.size(), 1u) << one.err << second.err;

  const nlohmann::json loser = report_of(*refused[0]);
  EXPECT_EQ(loser["outcome"], "another-installation");
  EXPECT_TRUE(loser["backup"].is_null());
  ASSERT_EQ(loser["messages"].size(), 1u);
  EXPECT_EQ(loser["messages"][0]["title"], "警告");
  EXPECT_NE(loser["messages"][0]["text"].get<std::string>().find("在计算机 "), std::string::npos)
      << loser["messages"][0]["text"];

  const nlohmann::json winner = report_of(*installed[0]);
  ASSERT_TRUE(winner["backup"].is_string());
  EXPECT_EQ(sales_in_copy(winner["backup"]), kOldSales);
  EXPECT_EQ(chain_mode_row(), "Is_Distributed|单店|0||1");
}

INSTANTIATE_TEST_SUITE_P(StartedApartBy, DbinstallTwoAtOnce, ::testing::Values(0, 100, 250, 500),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
}  // namespace cli_tests
