// The running log of a complete installation on a server without an older database, line by
// line, as every kind of installation test expects it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

inline const std::vector<std::string> kFreshInstallationLog = {
    "开始安装系统数据库...",     "正在连接数据库服务器...", "连接数据库成功",
    "检测旧数据库及相关信息...", "开始创建新数据库...",     "连接数据库成功",
    "安装系统信息...",           "创建系统用户信息...",     "设置连锁模式",
    "安装新数据库成功！"};

}  // namespace testing_support
