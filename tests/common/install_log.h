// The installer's running log as the tests read it: the log control's text split into lines,
// the log of a complete installation on a server without an older database, and the copies'
// names without their time.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace testing_support {

inline const std::vector<std::string> kFreshInstallationLog = {"开始安装系统数据库...",
                                                               "正在连接数据库服务器...",
                                                               "连接数据库成功",
                                                               "正在复制模板数据库文件...",
                                                               "检测旧数据库及相关信息...",
                                                               "开始创建新数据库...",
                                                               "连接数据库成功",
                                                               "安装系统信息...",
                                                               "创建系统用户信息...",
                                                               "设置连锁模式",
                                                               "安装新数据库成功！"};

// The lines of the log control's text: it starts with "none" and every line ends in CR LF.
inline std::vector<std::string> log_lines_of(const std::string& text) {
  EXPECT_EQ(text.rfind("none", 0), 0u) << text;
  std::vector<std::string> lines;
  for (std::size_t start = 4; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "the log does not end with CR LF: " << text;
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The time in the names of the old database's copies ("_20260101_120000.bak") as "_TIME.bak",
// so that lines and statements that name a copy compare equal from run to run.
inline std::string without_backup_time(const std::string& text) {
  static const std::regex time("_[0-9]{8}_[0-9]{6}\\.bak");
  return std::regex_replace(text, time, "_TIME.bak");
}
inline std::vector<std::string> without_backup_time(std::vector<std::string> lines) {
  for (std::string& line : lines) line = without_backup_time(line);
  return lines;
}

}  // namespace testing_support
