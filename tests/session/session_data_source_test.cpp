#include "runtime/odbc/session_data_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using rt::odbc::Attribute;
using rt::odbc::SessionDataSource;

std::string data_source_file() {
  const char* path = std::getenv("ODBCINI");
  if (path == nullptr) return {};
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SessionDataSource, EachLoginHasItsSectionOnlyWhileItLasts) {
  SessionDataSource::prepare();
  const std::vector<Attribute> attributes = {
      {"DRIVER", "FreeTDS"}, {"SERVER", "db1\\SQLEXPRESS"}, {"DATABASE", "master"}};
  std::string error;
  auto first = SessionDataSource::create(attributes, error);
  ASSERT_TRUE(first.has_value()) << error;
  {
    auto second = SessionDataSource::create(attributes, error);
    ASSERT_TRUE(second.has_value()) << error;
    EXPECT_NE(first->name(), second->name());
    const std::string file = data_source_file();
    EXPECT_NE(file.find("[" + second->name() +
                        "]\nDRIVER = FreeTDS\nSERVER = db1\\SQLEXPRESS\n"
                        "DATABASE = master\n"),
              std::string::npos)
        << file;
  }
  const std::string file = data_source_file();
  EXPECT_NE(file.find("[" + first->name() + "]"), std::string::npos) << file;
  EXPECT_EQ(file.find("[db_install_pos_", file.find("]")), std::string::npos) << file;
}

// The session's FreeTDS data source carries the encryption asked for in FreeTDS's own words.
TEST(SessionDataSource, HoldsTheEncryptionSetting) {
  SessionDataSource::prepare();
  rt::odbc::ConnectionRequest request{"FreeTDS", "7.4", "db1", "master", "sa", "pw"};
  request.encryption.encrypt = rt::odbc::EncryptMode::mandatory;
  std::string error;
  auto source = SessionDataSource::create(rt::odbc::connection_attributes(request), error);
  ASSERT_TRUE(source.has_value()) << error;
  const std::string file = data_source_file();
  EXPECT_NE(file.find("[" + source->name() +
                      "]\nDRIVER = FreeTDS\nSERVER = db1\nPORT = 1433\nDATABASE = master\n"
                      "TDS_Version = 7.4\nClientCharset = UTF-8\nEncryption = require\n"),
            std::string::npos)
      << file;
}

TEST(SessionDataSource, AValueCannotAddLinesOfItsOwn) {
  SessionDataSource::prepare();
  std::string error;
  auto source = SessionDataSource::create(
      {{"DRIVER", "FreeTDS"}, {"SERVER", "db1\nDriver = /tmp/other.so"}}, error);
  EXPECT_FALSE(source.has_value());
  EXPECT_EQ(error, "The SERVER value cannot hold a line break.");
  EXPECT_EQ(data_source_file().find("other.so"), std::string::npos);
}

}  // namespace
