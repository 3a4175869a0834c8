// The installer's fixed texts: what the window shows in its status line, its log and its
// boxes, shared by the window, dbinstall and the tests. A text that names an entry or a
// server's answer is made where that answer is read (the checks, the put-back).
#pragma once

#include <string_view>

namespace install::texts {

// Box titles; the installer's own boxes carry the application's name.
inline constexpr std::string_view kWarningTitle = "警告";
inline constexpr std::string_view kNoticeTitle = "提示";

// The status line and the log, in the order an installation shows them.
inline constexpr std::string_view kStarting = "开始安装系统数据库...";
inline constexpr std::string_view kConnecting = "正在连接数据库服务器...";
inline constexpr std::string_view kConnected = "连接数据库成功";
// An empty administrator login: the Windows account the installer runs as, as sqlcmd without -U.
inline constexpr std::string_view kWindowsAuthentication = "Windows 身份验证";
inline constexpr std::string_view kConnectingWithWindowsAuthentication =
    "管理员登录名为空：使用 Windows 身份验证（运行安装程序的 Windows 用户）连接数据库服务器";
// The administrator's connection was refused: followed by the driver's reason.
inline constexpr std::string_view kCannotConnectBecause = "不能连接到数据库：";
// The switch of a server in Windows Authentication mode to mixed mode, when the operator agrees.
inline constexpr std::string_view kSwitchingToMixedMode =
    "正在把数据库服务器的身份验证方式改为混合模式...";
// The support log keeps the question and the operator's answer.
inline constexpr std::string_view kAskingForMixedMode =
    "询问操作员是否把服务器改为混合身份验证模式并重新启动SQL Server服务";
inline constexpr std::string_view kOperatorAgreed = "操作员回答：是";
inline constexpr std::string_view kOperatorDeclined = "操作员回答：否";
inline constexpr std::string_view kRestartingSqlServer = "正在重新启动SQL Server服务...";
inline constexpr std::string_view kWaitingForSqlServer = "正在等待SQL Server服务重新启动...";
inline constexpr std::string_view kSwitchedToMixedMode =
    "数据库服务器已改为混合模式（SQL Server和Windows身份验证模式）";
inline constexpr std::string_view kCheckingOldDatabase = "检测旧数据库及相关信息...";
inline constexpr std::string_view kCheckingInUse = "检测旧数据库是否正在使用中...";
inline constexpr std::string_view kOldDatabaseInUse = "旧数据库正在被使用，不能安装新数据库。";
inline constexpr std::string_view kBackingUpOldDatabase = "正在备份旧数据库...";
inline constexpr std::string_view kDroppingOldDatabase = "删除旧数据库及相关信息...";
inline constexpr std::string_view kDropFailed = "删除旧数据库及相关信息失败！";
inline constexpr std::string_view kCreatingDatabase = "开始创建新数据库...";
inline constexpr std::string_view kInstallingSystemData = "安装系统信息...";
inline constexpr std::string_view kRestoringTemplate = "装载系统模板数据库...";
inline constexpr std::string_view kCreatingUsers = "创建系统用户信息...";
inline constexpr std::string_view kChainModeSet = "设置连锁模式";
inline constexpr std::string_view kInstalled = "安装新数据库成功！";
// Between the step's status text and the server's error on a failure.
inline constexpr std::string_view kFailureSeparator = "    安装失败:";
inline constexpr std::string_view kPuttingBack = "开始恢复旧数据库...";

// The running log's last line: the support log file, followed by its path.
inline constexpr std::string_view kSupportLogLine = "安装记录保存在：";

// Boxes.
inline constexpr std::string_view kChooseTemplate = "请选择数据库文件";
inline constexpr std::string_view kCannotConnect = "不能连接到数据库。";
inline constexpr std::string_view kUntrustedCertificate =
    "数据库服务器的证书不受本机信任，加密连接被拒绝。\r\n"
    "如果 SQL Server 就在本机上，请在服务器名中填写本机的计算机名、(local) 或 127.0.0.1 后重试；"
    "如果服务器在其他机器上，请为它安装受信任的证书，或把它的证书导入本机受信任的根证书颁发机构。";
inline constexpr std::string_view kDatabaseInUse =
    "旧数据库正在被使用，请让所有用户退出应用系统，然后继续此操作。";
inline constexpr std::string_view kCannotWriteFile = "不能写文件到磁盘。";
inline constexpr std::string_view kInstallationFailed = "安装新数据库失败。";
inline constexpr std::string_view kWrongCheckCode = "校验码输入不正确，请重新输入";
// The yes/no box after the refusal's reason for a server in Windows Authentication mode.
inline constexpr std::string_view kEnableMixedModeQuestion =
    "数据库服务器只允许Windows身份验证，安装程序建立的SQL Server登录将无法连接。\r\n"
    "是否现在把服务器的身份验证方式改为“SQL Server和Windows身份验证模式”（混合模式），"
    "并重新启动SQL Server服务？\r\n"
    "重新启动期间，连接这个SQL Server的所有程序都会断开。";

// Where the old database's data is: each followed by the copy's path.
inline constexpr std::string_view kOldDatabaseCopiedLine = "旧数据库已备份到：";
inline constexpr std::string_view kPutBackLine = "旧数据库已从备份恢复：";
inline constexpr std::string_view kNotPutBackLine = "旧数据库没有恢复，它的数据在备份：";
inline constexpr std::string_view kNoCopyLine = "旧数据库没有恢复：没有旧数据库的备份。";

// Endings of the refusals' boxes.
inline constexpr std::string_view kNothingChanged = "服务器上没有做任何改动。";
inline constexpr std::string_view kOldDatabaseKept = "旧数据库没有被改动。";

// The checks that read the template's copy, the server's release and rights.
inline constexpr std::string_view kCopyingTemplate = "正在复制模板数据库文件...";
// The failure exit's reason when the logins are not there or not sysadmin after their creation;
// followed by the login's name.
inline constexpr std::string_view kLoginNotSysadmin = "登录没有建立或者不是sysadmin角色的成员：";
// What to do when the template's copy is the problem.
inline constexpr std::string_view kChooseAnotherTemplate =
    "请选择正确的模板数据库文件，然后重新安装。";

// A dry run's lines in place of those that would say something was done (dbinstall only).
inline constexpr std::string_view kDryRunConnected =
    "connected to the server (dry run: only what reads is sent)";
inline constexpr std::string_view kDryRunComplete =
    "dry run complete: the checks passed and the installation would go on as printed; nothing "
    "was changed";

}  // namespace install::texts
