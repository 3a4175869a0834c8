// The kinds of server the stand-in plays on the file side: the release a backup carries and
// what an older server makes of it, Express's cap, model's size, the machine's drives and the
// room on them.
#include <filesystem>

#include "tests/standin_engine/engine_fixture.h"

namespace standin::testing {
namespace {

using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

class StandinEngineServerKinds : public EngineTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(file("data")); }

  // The same root, as another kind of server.
  void restart_as(const EngineOptions& options) {
    engine_.reset();
    engine_ = make_engine(root_, kSaPassword, options);
  }
  static EngineOptions release(Release release) {
    EngineOptions options;
    options.release = release;
    return options;
  }
  std::vector<std::string> column_names(const RecordingOutput& out) {
    std::vector<std::string> names;
    for (const auto& column : out.last_columns()) names.push_back(column.name);
    return names;
  }
  // Creates `name` with SIZE `data_mb` and backs it up to c:\<name>.bak, leaving it in place.
  void make_backup(const std::string& name, int data_mb = 12) {
    auto sa = connect();
    ok(*sa, "CREATE DATABASE " + name + " ON (NAME = " + name + "_data, FILENAME = 'c:\\data\\" +
                name + ".mdf', SIZE = " + std::to_string(data_mb) + ") LOG ON (NAME = " + name +
                "_log, FILENAME = 'c:\\data\\" + name + ".ldf', SIZE = 8)");
    ok(*sa, "BACKUP DATABASE " + name + " TO DISK = 'c:\\" + name + ".bak' WITH INIT");
  }
};

TEST_F(StandinEngineServerKinds, BackupsCarryTheirReleaseAndListingsThatReleasesColumns) {
  struct Case {
    Release release;
    Rows version;  // SoftwareVersionMajor, Minor, Build, DatabaseVersion, CompatibilityLevel
    const char* last_header_column;
    const char* last_file_column;
  };
  const Case cases[] = {
      {Release::v2005, {{"9", "0", "5000", "611", "90"}}, "BackupSetGUID", "IsPresent"},
      {Release::v2008,
       {{"10", "0", "6000", "655", "100"}},
       "CompressedBackupSize",
       "TDEThumbprint"},
      {Release::v2008R2,
       {{"10", "50", "6000", "661", "100"}},
       "CompressedBackupSize",
       "TDEThumbprint"},
      {Release::v2012, {{"11", "0", "7001", "706", "110"}}, "Containment", "TDEThumbprint"},
      {Release::v2014, {{"12", "0", "6024", "782", "120"}}, "EncryptorType", "TDEThumbprint"},
      {Release::v2016, {{"13", "0", "6300", "852", "130"}}, "EncryptorType", "SnapshotURL"},
      {Release::v2017, {{"14", "0", "1000", "869", "140"}}, "EncryptorType", "SnapshotURL"},
      {Release::v2019, {{"15", "0", "2000", "904", "150"}}, "EncryptorType", "SnapshotURL"},
      {Release::v2022, {{"16", "0", "1000", "957", "160"}}, "CompressionAlgorithm", "SnapshotURL"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(static_cast<int>(each.release));
    restart_as(release(each.release));
    auto sa = connect();
    ok(*sa, "BACKUP DATABASE master TO DISK = 'c:\\master.bak' WITH INIT");
    auto header = ok(*sa, "RESTORE HEADERONLY FROM DISK = 'c:\\master.bak'");
    EXPECT_EQ(
        header.shown_columns({"SoftwareVersionMajor", "SoftwareVersionMinor",
                              "SoftwareVersionBuild", "DatabaseVersion", "CompatibilityLevel"}),
        each.version);
    EXPECT_EQ(column_names(header).back(), each.last_header_column);
    EXPECT_EQ(header.rows().front().size(), column_names(header).size());
    auto files = ok(*sa, "RESTORE FILELISTONLY FROM DISK = 'c:\\master.bak'");
    EXPECT_EQ(column_names(files).back(), each.last_file_column);
    EXPECT_EQ(files.rows().front().size(), column_names(files).size());
  }
}

TEST_F(StandinEngineServerKinds, AnOlderServerRefusesABackupFromANewerRelease) {
  restart_as(release(Release::v2022));
  make_backup("tpl");
  ok(*connect(), "DROP DATABASE tpl");

  // 2008 R2 predates the backup format of 2012 on: it cannot even list the media.
  restart_as(release(Release::v2008R2));
  auto sa = connect();
  auto refused = run(*sa, "RESTORE DATABASE tpl FROM DISK = 'c:\\tpl.bak'");
  EXPECT_EQ(refused.message_texts(),
            (std::vector<std::string>{
                "The database was backed up on a server running version 16.00.1000. That version "
                "is incompatible with this server, which is running version 10.50.6000. Either "
                "restore the database on a server that supports the backup, or use a backup that "
                "is compatible with this server.",
                "RESTORE DATABASE is terminating abnormally."}));
  EXPECT_EQ(refused.errors().front().severity, 16);
  for (const char* listing : {"HEADERONLY", "FILELISTONLY", "VERIFYONLY"}) {
    SCOPED_TRACE(listing);
    EXPECT_THAT(
        run(*sa, std::string("RESTORE ") + listing + " FROM DISK = 'c:\\tpl.bak'").error_numbers(),
        ElementsAre(3241, 3013));
  }
  EXPECT_TRUE(ok(*sa, "select name from sysdatabases where name = 'tpl'").rows().empty());

  // 2019 reads the format and lists the set, but restores nothing newer than itself.
  restart_as(release(Release::v2019));
  sa = connect();
  EXPECT_EQ(ok(*sa, "RESTORE HEADERONLY FROM DISK = 'c:\\tpl.bak'")
                .shown_columns({"SoftwareVersionMajor", "DatabaseVersion"}),
            (Rows{{"16", "957"}}));
  EXPECT_EQ(ok(*sa, "RESTORE FILELISTONLY FROM DISK = 'c:\\tpl.bak'").rows().size(), 2u);
  EXPECT_THAT(run(*sa, "RESTORE VERIFYONLY FROM DISK = 'c:\\tpl.bak'").message_texts(),
              ElementsAre(::testing::StartsWith("The database was backed up on a server running "
                                                "version 16.00.1000."),
                          "VERIFY DATABASE is terminating abnormally."));
  EXPECT_THAT(run(*sa, "RESTORE DATABASE tpl FROM DISK = 'c:\\tpl.bak'").error_numbers(),
              ElementsAre(3169, 3013));

  // The release that made it, and any newer one, restores it; an older backup restores on 2022.
  restart_as(release(Release::v2022));
  sa = connect();
  ok(*sa, "RESTORE DATABASE tpl FROM DISK = 'c:\\tpl.bak'");
  restart_as(release(Release::v2005));
  make_backup("old");
  restart_as(release(Release::v2022));
  ok(*connect(),
     "RESTORE DATABASE old2 FROM DISK = 'c:\\old.bak' WITH MOVE 'old_data' TO "
     "'c:\\data\\old2.mdf', MOVE 'old_log' TO 'c:\\data\\old2.ldf'");
}

TEST_F(StandinEngineServerKinds, DatabaseSizesMeetTheCapAndModel) {
  struct Case {
    const char* what;
    Edition edition;
    Release release;
    std::optional<std::int64_t> cap_mb, model_mb;
    const char* files;  // what follows CREATE DATABASE d
    std::vector<int> errors;
    const char* first_text = nullptr;
  };
  const char* kLimit =
      "CREATE DATABASE or ALTER DATABASE failed because the resulting cumulative "
      "database size would exceed your licensed limit of ";
  const std::string cap_2008 = kLimit + std::string("4096 MB per database.");
  const std::string cap_2008r2 = kLimit + std::string("10240 MB per database.");
  const std::string cap_20 = kLimit + std::string("20 MB per database.");
  const Case cases[] = {
      {"Express 2008 at its cap",
       Edition::Express,
       Release::v2008,
       {},
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 4 GB)",
       {}},
      {"Express 2008 beyond",
       Edition::Express,
       Release::v2008,
       {},
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 4097)",
       {1827},
       cap_2008.c_str()},
      {"Express 2008 R2 at 10 GB",
       Edition::Express,
       Release::v2008R2,
       {},
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 10240MB)",
       {}},
      {"Express 2008 R2 beyond, in two files",
       Edition::Express,
       Release::v2008R2,
       {},
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 10 GB), (NAME = d2, FILENAME = "
       "'c:\\data\\d2.ndf', SIZE = 1024 KB)",
       {1827},
       cap_2008r2.c_str()},
      {"Standard has no cap",
       Edition::Standard,
       Release::v2012,
       {},
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 20 GB)",
       {}},
      {"a given cap, the log not counted",
       Edition::Developer,
       Release::v2019,
       20,
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 20) LOG ON (NAME = l, FILENAME = "
       "'c:\\data\\d.ldf', SIZE = 500)",
       {}},
      {"beyond a given cap",
       Edition::Developer,
       Release::v2019,
       20,
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 21)",
       {1827},
       cap_20.c_str()},
      {"smaller than model",
       Edition::Developer,
       Release::v2019,
       {},
       20,
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 12)",
       {1803},
       "The CREATE DATABASE statement failed. The primary file must be at least 20 MB to "
       "accommodate a copy of the model database."},
      {"without SIZE model's size",
       Edition::Developer,
       Release::v2019,
       {},
       20,
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf')",
       {}},
      {"2019's model is 8 MB",
       Edition::Developer,
       Release::v2019,
       {},
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 7)",
       {1803}},
      {"a size beyond any disk",
       Edition::Express,
       Release::v2022,
       {},
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 99999999999999999999 TB)",
       {1827}},
      {"2014's model is 1 MB",
       Edition::Express,
       Release::v2014,
       {},
       {},
       "ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 1)",
       {}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    EngineOptions options;
    options.edition = each.edition;
    options.release = each.release;
    options.database_cap_mb = each.cap_mb;
    options.model_mb = each.model_mb;
    restart_as(options);
    auto sa = connect();
    auto out = run(*sa, std::string("CREATE DATABASE d ") + each.files);
    EXPECT_EQ(out.error_numbers(), each.errors);
    if (each.first_text != nullptr && !out.messages().empty()) {
      EXPECT_EQ(out.messages().front().text, each.first_text);
    }
    bool made = !ok(*sa, "select name from sysdatabases where name = 'd'").rows().empty();
    EXPECT_EQ(made, each.errors.empty());
    EXPECT_EQ(std::filesystem::exists(file("data/d.mdf")), each.errors.empty());
    if (made) ok(*sa, "DROP DATABASE d");
  }
}

// The catalog views list each file's size in 8-KB pages, model's as large as the server's
// model, so that a client can learn how large a new database must be.
TEST_F(StandinEngineServerKinds, FileViewsShowSizesInPages) {
  EngineOptions options;
  options.model_mb = 20;
  restart_as(options);
  auto sa = connect();
  EXPECT_EQ(ok(*sa, "select size from sys.master_files where database_id = 3 and file_id = 1")
                .shown_columns({"size"}),
            (Rows{{"2560"}}));
  ok(*sa,
     "CREATE DATABASE d ON (NAME = d, FILENAME = 'c:\\data\\d.mdf', SIZE = 30) LOG ON (NAME = "
     "l, FILENAME = 'c:\\data\\d.ldf', SIZE = 5)");
  const Rows sizes{{"0", "3840"}, {"1", "640"}};
  EXPECT_EQ(ok(*sa, "select type, size from sys.master_files where database_id = db_id('d')")
                .shown_columns({"type", "size"}),
            sizes);
  EXPECT_EQ(ok(*sa, "select type, size from d.sys.database_files").shown_columns({"type", "size"}),
            sizes);
  EXPECT_EQ(ok(*sa, "select fileid, size from master.dbo.sysaltfiles where dbid = db_id('d')")
                .shown_columns({"fileid", "size"}),
            (Rows{{"1", "3840"}, {"2", "640"}}));
}

TEST_F(StandinEngineServerKinds, ARestoreTakesTheSourceFilesSizesAgainstTheCap) {
  make_backup("big", 30);
  auto sa = connect();
  EXPECT_EQ(ok(*sa, "RESTORE FILELISTONLY FROM DISK = 'c:\\big.bak'")
                .shown_columns({"LogicalName", "Size"}),
            (Rows{{"big_data", "31457280"}, {"big_log", "8388608"}}));
  ok(*sa, "DROP DATABASE big");

  EngineOptions express;
  express.edition = Edition::Express;
  express.database_cap_mb = 20;
  restart_as(express);
  sa = connect();
  EXPECT_THAT(run(*sa, "RESTORE DATABASE big FROM DISK = 'c:\\big.bak'").message_texts(),
              ElementsAre("CREATE DATABASE or ALTER DATABASE failed because the resulting "
                          "cumulative database size would exceed your licensed limit of 20 MB per "
                          "database.",
                          "RESTORE DATABASE is terminating abnormally."));
  EXPECT_TRUE(ok(*sa, "select name from sysdatabases where name = 'big'").rows().empty());
  express.database_cap_mb = 30;
  restart_as(express);
  ok(*connect(), "RESTORE DATABASE big FROM DISK = 'c:\\big.bak'");
}

TEST_F(StandinEngineServerKinds, PathsOnDrivesTheMachineLacksDoNotExist) {
  make_backup("tpl");
  EngineOptions options;
  options.drives = "c";
  restart_as(options);
  std::filesystem::create_directories(file("data"));
  auto sa = connect();
  struct Case {
    std::string sql;
    std::vector<int> errors;
    const char* first_text;
  };
  const Case cases[] = {
      {"CREATE DATABASE d ON (NAME = d, FILENAME = 'D:\\data\\d.mdf')",
       {5133, 1802},
       "Directory lookup for the file \"D:\\data\\d.mdf\" failed with the operating system error "
       "3(The system cannot find the path specified.)."},
      {"BACKUP DATABASE tpl TO DISK = 'd:\\tpl.bak'",
       {3201, 3013},
       "Cannot open backup device 'd:\\tpl.bak'. Operating system error 3(The system cannot find "
       "the path specified.)."},
      {"RESTORE FILELISTONLY FROM DISK = 'd:\\tpl.bak'", {3201, 3013}, nullptr},
      {"RESTORE DATABASE t2 FROM DISK = 'd:\\tpl.bak'", {3201, 3013}, nullptr},
      {"RESTORE DATABASE t2 FROM DISK = 'c:\\tpl.bak' WITH MOVE 'tpl_data' TO 'e:\\t2.mdf', "
       "MOVE 'tpl_log' TO 'c:\\data\\t2.ldf'",
       {5133, 3156, 3119, 3013},
       "Directory lookup for the file \"e:\\t2.mdf\" failed with the operating system error 3(The "
       "system cannot find the path specified.)."},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.sql);
    auto out = run(*sa, each.sql);
    EXPECT_EQ(out.error_numbers(), each.errors);
    if (each.first_text != nullptr && !out.messages().empty()) {
      EXPECT_EQ(out.messages().front().text, each.first_text);
    }
  }
  // The drive the machine has still works, and xp_fileexist finds nothing on the others.
  ok(*sa, "BACKUP DATABASE tpl TO DISK = 'c:\\data\\again.bak'");
  std::filesystem::create_directories(file("d/data"));
  EXPECT_EQ(shown(ok(*sa, "exec master.dbo.xp_fileexist 'd:\\d\\data'").rows()),
            (Rows{{"0", "0", "0"}}));
  EXPECT_EQ(shown(ok(*sa, "exec master.dbo.xp_fileexist 'c:\\d\\data'").rows()),
            (Rows{{"0", "1", "1"}}));
  // Only the drive it has, roomy, less the backup just written.
  EXPECT_EQ(shown(ok(*sa, "exec master.dbo.xp_fixeddrives").rows()), (Rows{{"C", "511998"}}));
}

TEST_F(StandinEngineServerKinds, WhatDoesNotFitOnADriveFailsAsOnAFullDisk) {
  EngineOptions options;
  options.free_mb = {{'c', 40}};
  options.drives = "cd";
  restart_as(options);
  auto sa = connect();
  auto drives = ok(*sa, "exec master.dbo.xp_fixeddrives");
  EXPECT_EQ(column_names(drives), (std::vector<std::string>{"drive", "MB free"}));
  EXPECT_EQ(shown(drives.rows()), (Rows{{"C", "40"}, {"D", "512000"}}));

  // 20 MB of data and 8 MB of log leave 12 MB.
  make_backup("shop", 20);
  constexpr std::int64_t kBackupBytes = 2834432;  // 330 pages and the set's two blocks
  EXPECT_EQ(ok(*sa, "RESTORE HEADERONLY FROM DISK = 'c:\\shop.bak'").shown_columns({"BackupSize"}),
            (Rows{{std::to_string(kBackupBytes)}}));
  const std::int64_t left = (40 - 28) * 1048576 - kBackupBytes;
  EXPECT_EQ(shown(ok(*sa, "exec master.dbo.xp_fixeddrives").rows()),
            (Rows{{"C", std::to_string(left / 1048576)}, {"D", "512000"}}));

  EXPECT_THAT(
      run(*sa, "CREATE DATABASE more ON (NAME = m, FILENAME = 'c:\\data\\m.mdf', SIZE = 10)")
          .message_texts(),
      ElementsAre("MODIFY FILE encountered operating system error 112(There is not enough space "
                  "on the disk.) while attempting to expand the physical file 'c:\\data\\m.mdf'.",
                  "CREATE DATABASE failed. Some file names listed could not be created. Check "
                  "related errors."));
  EXPECT_FALSE(std::filesystem::exists(file("data/m.mdf")));
  EXPECT_THAT(
      run(*sa,
          "RESTORE DATABASE copy FROM DISK = 'c:\\shop.bak' WITH MOVE 'shop_data' TO "
          "'c:\\data\\copy.mdf', MOVE 'shop_log' TO 'c:\\data\\copy.ldf'")
          .message_texts(),
      ElementsAre("There is insufficient free space on disk volume 'c:\\' to create the database. "
                  "The database requires 29360128 additional free bytes, while only " +
                      std::to_string(left) + " bytes are available.",
                  "Problems were identified while planning for the RESTORE statement. Previous "
                  "messages provide details.",
                  "RESTORE DATABASE is terminating abnormally."));
  // Restoring over the database itself reuses its room.
  ok(*sa, "RESTORE DATABASE shop FROM DISK = 'c:\\shop.bak' WITH REPLACE");
  // A backup that needs more than is left; INIT over the old one frees its room again.
  ok(*sa,
     "CREATE DATABASE fill ON (NAME = f, FILENAME = 'c:\\data\\f.mdf', SIZE = 8) LOG ON "
     "(NAME = fl, FILENAME = 'c:\\data\\f.ldf', SIZE = 1024 KB)");
  EXPECT_THAT(run(*sa, "BACKUP DATABASE shop TO DISK = 'c:\\second.bak'").message_texts(),
              ElementsAre("Write on \"c:\\second.bak\" failed: 112(There is not enough space on "
                          "the disk.)",
                          "BACKUP DATABASE is terminating abnormally."));
  EXPECT_FALSE(std::filesystem::exists(file("second.bak")));
  ok(*sa, "BACKUP DATABASE shop TO DISK = 'c:\\shop.bak' WITH INIT");
  // Elsewhere there is room.
  std::filesystem::create_directories(file("data"));
  ok(*sa, "BACKUP DATABASE shop TO DISK = 'd:\\data\\shop.bak'");
  ok(*sa, "DROP DATABASE fill");
  ok(*sa,
     "CREATE DATABASE more ON (NAME = m, FILENAME = 'c:\\data\\m.mdf', SIZE = 8) LOG ON "
     "(NAME = ml, FILENAME = 'd:\\data\\m.ldf', SIZE = 100)");
}

TEST_F(StandinEngineServerKinds, AFullDataFileGrowsUntilTheCapOrTheDiskStopsIt) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> cap_mb;
    std::vector<std::pair<char, std::int64_t>> free_mb;
    const char* growth;  // the data file's FILEGROWTH option, if any
    int rows_that_fit;   // of 1 MB each, into 3 MB of which 2.6 MB is the empty database's
    std::int64_t grown_bytes;
  };
  const Case cases[] = {
      {"by 1 MB up to the cap", 5, {}, "", 2, 5 << 20},
      {"by 50 percent past a cap", 5, {}, ", FILEGROWTH = 50%", 1, 4718592},
      {"not at all", {}, {}, ", FILEGROWTH = 0", 0, 3 << 20},
      {"until the disk is full", {}, {{'c', 6}}, ", FILEGROWTH = 1MB", 2, 5 << 20},
  };
  const std::string row(1 << 20, 'x');
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    EngineOptions options;
    options.release = Release::v2014;
    options.database_cap_mb = each.cap_mb;
    options.free_mb = each.free_mb;
    options.drives = "cd";
    restart_as(options);
    auto sa = connect();
    ok(*sa, std::string("CREATE DATABASE g ON (NAME = g, FILENAME = 'c:\\data\\g.mdf', SIZE = 3") +
                each.growth + ") LOG ON (NAME = gl, FILENAME = 'c:\\data\\g.ldf', SIZE = 1)");
    ok(*sa, "CREATE TABLE g..t (v varchar(max))");
    for (int i = 0; i < each.rows_that_fit; ++i) ok(*sa, "INSERT INTO g..t VALUES ('" + row + "')");
    auto full = run(*sa, "INSERT INTO g..t VALUES ('" + row + "')");
    EXPECT_THAT(full.error_numbers(), ElementsAre(1105));
    if (!full.errors().empty()) {
      EXPECT_EQ(full.errors().front().severity, 17);
      EXPECT_EQ(full.errors().front().text,
                "Could not allocate space for object 'dbo.t' in database 'g' because the "
                "'PRIMARY' filegroup is full. Create disk space by deleting unneeded files, "
                "dropping objects in the filegroup, adding additional files to the filegroup, or "
                "setting autogrowth on for existing files in the filegroup.");
    }
    EXPECT_EQ(shown(ok(*sa, "select count(*) from g..t").rows()),
              (Rows{{std::to_string(each.rows_that_fit)}}));
    ok(*sa, "BACKUP DATABASE g TO DISK = 'd:\\g.bak' WITH INIT");
    EXPECT_EQ(ok(*sa, "RESTORE FILELISTONLY FROM DISK = 'd:\\g.bak'").shown_columns({"Size"}),
              (Rows{{std::to_string(each.grown_bytes)}, {std::to_string(1 << 20)}}));
    ok(*sa, "DROP DATABASE g");
  }
}

}  // namespace
}  // namespace standin::testing
