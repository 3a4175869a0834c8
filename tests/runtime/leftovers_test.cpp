// What killed runs leave behind is removed by a later run; what a live run (or another user)
// has is never touched.
#include "runtime/posix/leftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/posix/file_copy.h"
#include "tests/runtime/temp_files.h"

namespace {

namespace fs = std::filesystem;
using rt::test::TempDir;

// The id of a process that has ended and been reaped.
pid_t gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

void make_old(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(48));
}

TEST(Leftovers, PrivateFoldersOfProcessesThatAreGoneAreRemovedFirst) {
  TempDir temp;
  const std::string gone = std::to_string(gone_pid());
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  for (const std::string& name : std::vector<std::string>{
           "app-" + gone + "-aB3xYz", "app-" + alive + "-aB3xYz", "app-" + self + "-aB3xYz",
           "app-Q9wErT", "app-Z1xCvB", "other-" + gone + "-aB3xYz", "target"}) {
    fs::create_directory(temp / name);
    std::ofstream(temp / name / "odbc.ini") << "[x]\n";
  }
  make_old(temp / "app-Q9wErT");  // an earlier release's, untouched for two days
  std::ofstream(temp / ("app-" + gone + "-file")) << "not a folder";
  fs::create_directory_symlink(temp / "target", temp / ("app-" + gone + "-link"));

  std::string error;
  const fs::path made = rt::make_private_folder(temp.path(), "app", error);
  ASSERT_FALSE(made.empty()) << error;
  EXPECT_EQ(made.parent_path(), temp.path());
  EXPECT_EQ(made.filename().string().rfind("app-" + self + "-", 0), 0u) << made;
  EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);

  std::set<std::string> expected = {"app-" + alive + "-aB3xYz",
                                    "app-" + self + "-aB3xYz",
                                    "app-Z1xCvB",
                                    "other-" + gone + "-aB3xYz",
                                    "target",
                                    "app-" + gone + "-file",
                                    "app-" + gone + "-link",
                                    made.filename().string()};
  EXPECT_EQ(TempDir::names_in(temp.path()), expected);
  EXPECT_TRUE(fs::exists(temp / "target" / "odbc.ini"));  // never through a link
}

TEST(Leftovers, HiddenPartialCopiesOfProcessesThatAreGoneGoWithTheNextCopy) {
  TempDir temp;
  const std::string gone = std::to_string(gone_pid());
  const std::string alive = std::to_string(::getppid());
  std::ofstream(temp / "template.dat") << "backup";
  const std::set<std::string> kept = {".qm.tmp." + alive + ".1.42", ".qm.tmp.notes",
                                      ".other." + gone + ".1.42", ".qm.tmpx." + gone + ".1.42"};
  for (const std::string& name : kept) std::ofstream(temp / name) << "partial";
  std::ofstream(temp / (".qm.tmp." + gone + ".3.123456")) << "partial";

  ASSERT_FALSE(
      rt::copy_file_replacing((temp / "template.dat").string(), (temp / "qm.tmp").string(), false));
  std::set<std::string> expected = kept;
  expected.insert({"template.dat", "qm.tmp"});
  EXPECT_EQ(TempDir::names_in(temp.path()), expected);
}

TEST(Leftovers, OnlyAProcessThatDoesNotExistIsGone) {
  EXPECT_TRUE(rt::process_is_gone(gone_pid()));
  EXPECT_FALSE(rt::process_is_gone(::getpid()));
  EXPECT_FALSE(rt::process_is_gone(1));  // alive, whether or not this user may signal it
}

}  // namespace
