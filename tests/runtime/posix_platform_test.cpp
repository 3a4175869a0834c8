#include "runtime/posix/posix_platform.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "temp_files.h"

namespace rt {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

namespace fs = std::filesystem;

bool owner_can_write(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

class RuntimePosixPlatform : public ::testing::Test {
 protected:
  TempDir root;
  PosixPlatform platform{root.path().string()};
};

TEST_F(RuntimePosixPlatform, WindowsPathsLandUnderTheDriveRoot) {
  write_file(root / "template.dat", "backup");
  ASSERT_TRUE(platform.copy_file("C:\\template.dat", "c:\\qm.tmp", false));
  EXPECT_EQ(read_file(root / "qm.tmp"), "backup");
  EXPECT_TRUE(platform.file_exists("c:\\qm.tmp"));
  EXPECT_TRUE(platform.file_exists((root / "qm.tmp").string()));  // a POSIX path as it is

  fs::create_directory(root / "data");
  ASSERT_TRUE(platform.copy_file("c:/qm.tmp", "D:\\data\\copy.tmp", false));
  EXPECT_EQ(read_file(root / "data" / "copy.tmp"), "backup");

  EXPECT_TRUE(platform.set_file_attributes("c:\\qm.tmp", 0));
  EXPECT_TRUE(platform.delete_file("c:\\qm.tmp"));
  EXPECT_FALSE(platform.file_exists("c:\\qm.tmp"));
  EXPECT_FALSE(fs::exists(root / "qm.tmp"));
  EXPECT_EQ(platform.separator(), '/');
}

TEST_F(RuntimePosixPlatform, FolderIsNotAFile) {
  fs::create_directory(root / "folder.dat");
  EXPECT_FALSE(platform.file_exists("c:\\folder.dat"));
  EXPECT_FALSE(platform.delete_file("c:\\folder.dat"));
  EXPECT_NE(platform.last_error().find("Is a directory"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(root / "folder.dat"));

  write_file(root / "source", "x");
  EXPECT_FALSE(platform.copy_file("c:\\source", "c:\\folder.dat", false));
  EXPECT_TRUE(fs::is_directory(root / "folder.dat"));
  EXPECT_FALSE(platform.copy_file("c:\\folder.dat", "c:\\target", false));
  EXPECT_FALSE(fs::exists(root / "target"));

  // A link to a file counts as the file.
  fs::create_symlink(root / "source", root / "link");
  EXPECT_TRUE(platform.file_exists("c:\\link"));
}

TEST_F(RuntimePosixPlatform, CopyReplacesTargetUnlessAskedNotTo) {
  write_file(root / "new", "new content");
  write_file(root / "target", "old content that is longer");

  EXPECT_FALSE(platform.copy_file("c:\\new", "c:\\target", true));
  EXPECT_NE(platform.last_error().find("File exists"), std::string::npos);
  EXPECT_EQ(read_file(root / "target"), "old content that is longer");

  ASSERT_TRUE(platform.copy_file("c:\\new", "c:\\target", false));
  EXPECT_EQ(read_file(root / "target"), "new content");
  ASSERT_TRUE(platform.copy_file("c:\\new", "c:\\fresh", true));
  EXPECT_EQ(read_file(root / "fresh"), "new content");
  EXPECT_EQ(root.names(), (std::set<std::string>{"new", "target", "fresh"}));
}

TEST_F(RuntimePosixPlatform, CopyCarriesLargeContentWhole) {
  std::string content(300'000, '\0');
  std::mt19937 bytes(7);
  for (char& c : content) c = static_cast<char>(bytes());
  write_file(root / "big.dat", content);
  ASSERT_TRUE(platform.copy_file("c:\\big.dat", "c:\\qm.tmp", false));
  EXPECT_EQ(read_file(root / "qm.tmp"), content);
}

// Past one chunk of the kernel's copy, with a hole in between that must come out as zeros.
TEST_F(RuntimePosixPlatform, CopyCarriesAFileLargerThanOneChunkWithAHole) {
  const std::string head(1000, 'h'), tail(1000, 't');
  const std::uintmax_t tail_at = (std::uintmax_t{64} << 20) + 123;
  {
    std::ofstream out(root / "big.dat", std::ios::binary);
    out << head;
    out.seekp(static_cast<std::streamoff>(tail_at));
    out << tail;
  }
  ASSERT_TRUE(platform.copy_file("c:\\big.dat", "c:\\qm.tmp", false));
  ASSERT_EQ(fs::file_size(root / "qm.tmp"), tail_at + tail.size());
  std::ifstream in(root / "qm.tmp", std::ios::binary);
  std::string start(head.size() + 10, '?'), end(tail.size() + 10, '?');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  in.seekg(static_cast<std::streamoff>(tail_at - 10));
  in.read(end.data(), static_cast<std::streamsize>(end.size()));
  EXPECT_EQ(start, head + std::string(10, '\0'));
  EXPECT_EQ(end, std::string(10, '\0') + tail);
}

// The kernel's copy refuses another kind of file system; the read/write loop takes over.
TEST_F(RuntimePosixPlatform, CopyAcrossFileSystems) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  std::string pattern = "/dev/shm/rt_copy_XXXXXX";
  int fd = ::mkstemp(pattern.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::string content(200'000, '\0');
  std::mt19937 bytes(11);
  for (char& c : content) c = static_cast<char>(bytes());
  write_file(pattern, content);
  const bool copied = platform.copy_file(pattern, "c:\\qm.tmp", false);
  fs::remove(pattern);
  ASSERT_TRUE(copied) << platform.last_error();
  EXPECT_EQ(read_file(root / "qm.tmp"), content);
}

// An earlier copy is replaced, not rewritten in place: whoever still reads it keeps reading
// the old content, and no temporary name is left beside it.
TEST_F(RuntimePosixPlatform, CopyReplacesAnEarlierCopyWithoutRewritingIt) {
  write_file(root / "template.dat", "the new template");
  write_file(root / "qm.tmp", "the earlier copy");
  std::ifstream reader(root / "qm.tmp", std::ios::binary);
  ASSERT_TRUE(platform.copy_file("c:\\template.dat", "c:\\qm.tmp", false));
  EXPECT_EQ(read_file(root / "qm.tmp"), "the new template");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "the earlier copy");
  EXPECT_EQ(root.names(), (std::set<std::string>{"template.dat", "qm.tmp"}));
}

// A write that fails halfway (here the file size limit) leaves neither a half-written copy
// nor a temporary file, and the earlier copy as it was. Run apart: the limit is the process's.
TEST_F(RuntimePosixPlatform, CopyFailingHalfwayLeavesTheEarlierCopyAlone) {
  write_file(root / "template.dat", std::string(300'000, 'n'));
  write_file(root / "qm.tmp", "the earlier copy");
  auto copy_under_limit = [this] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100'000, 100'000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const bool copied = platform.copy_file("c:\\template.dat", "c:\\qm.tmp", false);
    const bool reason = platform.last_error().find("File too large") != std::string::npos;
    std::_Exit(!copied && reason ? 0 : 1);
  };
  EXPECT_EXIT(copy_under_limit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(root / "qm.tmp"), "the earlier copy");
  EXPECT_EQ(root.names(), (std::set<std::string>{"template.dat", "qm.tmp"}));
}

TEST_F(RuntimePosixPlatform, CopyReplacesALinkAtTheTargetAndNotWhatItPointsTo) {
  TempDir elsewhere;
  write_file(root / "template.dat", "template");
  write_file(elsewhere / "victim", "precious");
  fs::create_symlink(elsewhere / "victim", root / "qm.tmp");
  fs::create_symlink(elsewhere / "nowhere", root / "dangling.tmp");

  EXPECT_FALSE(platform.copy_file("c:\\template.dat", "c:\\qm.tmp", true));
  EXPECT_FALSE(platform.copy_file("c:\\template.dat", "c:\\dangling.tmp", true));
  EXPECT_FALSE(fs::exists(elsewhere / "nowhere"));

  for (const char* target : {"qm.tmp", "dangling.tmp"}) {
    ASSERT_TRUE(platform.copy_file("c:\\template.dat", std::string("c:\\") + target, false));
    EXPECT_FALSE(fs::is_symlink(root / target)) << target;
    EXPECT_EQ(read_file(root / target), "template");
  }
  EXPECT_EQ(read_file(elsewhere / "victim"), "precious");
  EXPECT_FALSE(fs::exists(elsewhere / "nowhere"));
}

TEST_F(RuntimePosixPlatform, FailuresGiveTheReasonAndLeaveNothingBehind) {
  const std::string missing = (root / "missing.dat").string();
  EXPECT_FALSE(platform.copy_file("c:\\missing.dat", "c:\\qm.tmp", false));
  EXPECT_EQ(platform.last_error(), missing + ": No such file or directory");

  write_file(root / "template.dat", "x");
  EXPECT_FALSE(platform.copy_file("c:\\template.dat", "c:\\no\\folder\\qm.tmp", false));
  EXPECT_EQ(platform.last_error(),
            (root / "no/folder/qm.tmp").string() + ": No such file or directory");

  EXPECT_FALSE(platform.delete_file("c:\\missing.dat"));
  EXPECT_EQ(platform.last_error(), missing + ": No such file or directory");
  EXPECT_FALSE(platform.set_file_attributes("c:\\missing.dat", 0));
  EXPECT_EQ(platform.last_error(), missing + ": No such file or directory");

  EXPECT_EQ(root.names(), std::set<std::string>{"template.dat"});
}

TEST_F(RuntimePosixPlatform, ReadOnlyFileIsNeitherOverwrittenNorDeleted) {
  write_file(root / "template.dat", "new");
  write_file(root / "qm.tmp", "old");

  ASSERT_TRUE(platform.set_file_attributes("c:\\qm.tmp", PosixPlatform::kReadOnly));
  EXPECT_FALSE(owner_can_write(root / "qm.tmp"));
  EXPECT_FALSE(platform.copy_file("c:\\template.dat", "c:\\qm.tmp", false));
  EXPECT_NE(platform.last_error().find("Permission denied"), std::string::npos);
  EXPECT_FALSE(platform.delete_file("c:\\qm.tmp"));
  EXPECT_EQ(read_file(root / "qm.tmp"), "old");

  ASSERT_TRUE(platform.set_file_attributes("c:\\qm.tmp", 0));
  EXPECT_TRUE(owner_can_write(root / "qm.tmp"));
  EXPECT_TRUE(platform.copy_file("c:\\template.dat", "c:\\qm.tmp", false));
  EXPECT_TRUE(platform.delete_file("c:\\qm.tmp"));

  // A read-only template gives a read-only copy, which the attribute reset lets go.
  ASSERT_TRUE(platform.set_file_attributes("c:\\template.dat", PosixPlatform::kReadOnly));
  ASSERT_TRUE(platform.copy_file("c:\\template.dat", "c:\\qm.tmp", false));
  EXPECT_FALSE(owner_can_write(root / "qm.tmp"));
  EXPECT_TRUE(platform.set_file_attributes("c:\\qm.tmp", 0));
  EXPECT_TRUE(platform.delete_file("c:\\qm.tmp"));
}

TEST_F(RuntimePosixPlatform, AttributesAndDeletionOfALinkLeaveItsTargetAlone) {
  write_file(root / "kept", "x");
  ASSERT_TRUE(platform.set_file_attributes("c:\\kept", PosixPlatform::kReadOnly));
  fs::create_symlink(root / "kept", root / "link");
  EXPECT_FALSE(platform.set_file_attributes("c:\\link", 0));
  EXPECT_FALSE(owner_can_write(root / "kept"));
  EXPECT_TRUE(platform.delete_file("c:\\link"));
  EXPECT_FALSE(fs::is_symlink(root / "link"));
  EXPECT_EQ(read_file(root / "kept"), "x");
}

// A name is reserved by creating its file: never over a file, nor through a link, that is
// there already, and of two at once only one succeeds.
TEST_F(RuntimePosixPlatform, ANewFileIsCreatedOnlyWhereNothingIsThere) {
  TempDir elsewhere;
  write_file(root / "taken.bak", "an earlier copy");
  fs::create_symlink(elsewhere / "nowhere", root / "dangling.bak");

  EXPECT_TRUE(platform.create_new_file("c:\\new.bak"));
  EXPECT_EQ(fs::file_size(root / "new.bak"), 0u);
  EXPECT_FALSE(platform.create_new_file("c:\\new.bak"));
  EXPECT_NE(platform.last_error().find("exists"), std::string::npos) << platform.last_error();
  EXPECT_FALSE(platform.create_new_file("c:\\taken.bak"));
  EXPECT_EQ(read_file(root / "taken.bak"), "an earlier copy");
  EXPECT_FALSE(platform.create_new_file("c:\\dangling.bak"));
  EXPECT_FALSE(fs::exists(elsewhere / "nowhere"));
  EXPECT_FALSE(platform.create_new_file("c:\\absent\\new.bak"));

  std::atomic<int> created{0};
  std::vector<std::thread> racers;
  for (int i = 0; i < 8; ++i)
    racers.emplace_back([&] {
      PosixPlatform own{root.path().string()};
      if (own.create_new_file("c:\\raced.bak")) ++created;
    });
  for (std::thread& racer : racers) racer.join();
  EXPECT_EQ(created, 1);
}

TEST_F(RuntimePosixPlatform, DescribesTheMachine) {
  test::ScopedCurrentDirectory in_root(root.path());
  EXPECT_EQ(fs::path(platform.current_directory()), fs::current_path());
  std::string name = platform.computer_name();
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find('.'), std::string::npos);
}

TEST(RuntimePosixPlatformRoot, DriveRootComesFromTheEnvironment) {
  test::ScopedEnvironment env("DBINSTALL_DRIVE_ROOT", "/srv/drives");
  EXPECT_EQ(PosixPlatform().map_path("c:\\qm.tmp"), "/srv/drives/qm.tmp");
  test::ScopedEnvironment unset("DBINSTALL_DRIVE_ROOT", std::nullopt);
  EXPECT_EQ(PosixPlatform().map_path("c:\\qm.tmp"), "/qm.tmp");
}

}  // namespace
}  // namespace rt
