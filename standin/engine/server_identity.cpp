#include "standin/engine/server_identity.h"

#include "standin/engine/release.h"

namespace standin::internal {

namespace {

// SQL Server 2005 Express exists for x86 only (it runs in WOW64 on 64-bit Windows), so its
// texts carry no "(64-bit)" and its platform is "Intel X86".
bool thirty_two_bit(Release release, Edition edition) {
  return release == Release::v2005 && edition == Edition::Express;
}

// The first lines of @@VERSION up to the edition, as each build prints them: the name with its
// service pack (2005 printed none) and the KB of the build from 2012 SP4 on, the version, the
// build date and the copyright line.
const char* banner_head(Release release) {
  switch (release) {
    case Release::v2005:
      return "Microsoft SQL Server 2005 - 9.00.5000.00 %PLATFORM% \n\tDec 10 2010 10:38:40 "
             "\n\tCopyright (c) 1988-2005 Microsoft Corporation\n\t";
    case Release::v2008:
      return "Microsoft SQL Server 2008 (SP4) - 10.0.6000.29 %PLATFORM% \n\tSep  3 2014 04:11:34 "
             "\n\tCopyright (c) 1988-2008 Microsoft Corporation\n\t";
    case Release::v2008R2:
      return "Microsoft SQL Server 2008 R2 (SP3) - 10.50.6000.34 %PLATFORM% \n\tAug 19 2014 "
             "12:21:34 \n\tCopyright (c) Microsoft Corporation\n\t";
    case Release::v2012:
      return "Microsoft SQL Server 2012 (SP4) (KB4018073) - 11.0.7001.0 %PLATFORM% \n\tAug 15 "
             "2017 10:23:29 \n\tCopyright (c) Microsoft Corporation\n\t";
    case Release::v2014:
      return "Microsoft SQL Server 2014 (SP3) (KB4022619) - 12.0.6024.0 %PLATFORM% \n\tSep  7 "
             "2018 01:37:51 \n\tCopyright (c) Microsoft Corporation\n\t";
    case Release::v2016:
      return "Microsoft SQL Server 2016 (SP3) (KB5003279) - 13.0.6300.2 %PLATFORM% \n\tAug  7 "
             "2021 01:20:37 \n\tCopyright (c) Microsoft Corporation\n\t";
    case Release::v2017:
      return "Microsoft SQL Server 2017 (RTM) - 14.0.1000.169 %PLATFORM% \n\tAug 22 2017 17:04:49 "
             "\n\tCopyright (C) 2017 Microsoft Corporation\n\t";
    case Release::v2019:
      return "Microsoft SQL Server 2019 (RTM) - 15.0.2000.5 %PLATFORM% \n\tSep 24 2019 13:48:23 "
             "\n\tCopyright (C) 2019 Microsoft Corporation\n\t";
    case Release::v2022:
      return "Microsoft SQL Server 2022 (RTM) - 16.0.1000.6 %PLATFORM% \n\tOct  8 2022 05:58:25 "
             "\n\tCopyright (C) 2022 Microsoft Corporation\n\t";
  }
  return "";
}

// The operating system line's end. Releases before 2017 ran on Windows only, so they name the
// Windows of their time; from 2017 on the stand-in says what it is, as SQL Server on Linux
// names its distribution.
const char* operating_system(Release release) {
  switch (release) {
    case Release::v2005:
      return " on Windows NT 6.1 (Build 7601: Service Pack 1)\n";
    case Release::v2008:
    case Release::v2008R2:
      return " on Windows NT 6.1 <X64> (Build 7601: Service Pack 1)\n";
    case Release::v2012:
    case Release::v2014:
      return " on Windows NT 6.3 <X64> (Build 9600: )\n";
    case Release::v2016:
      return " on Windows Server 2016 Standard 10.0 <X64> (Build 14393: )\n";
    default:
      return " on Linux (db_install_pos stand-in) <X64>";
  }
}

}  // namespace

EditionInfo edition_info(Release release, Edition edition) {
  bool x86 = thirty_two_bit(release, edition);
  switch (edition) {
    case Edition::Express:
      return {x86 ? "Express Edition" : "Express Edition (64-bit)", 4, -1592396055};
    case Edition::Standard:
      return {"Standard Edition (64-bit)", 2, -1534726760};
    case Edition::Enterprise:
      return {"Enterprise Edition (64-bit)", 3, 1804890536};
    case Edition::Developer:
      break;
  }
  return {"Developer Edition (64-bit)", 3, -2117995310};
}

std::string product_version_text(Release release) {
  const ReleaseInfo& info = release_info(release);
  if (release == Release::v2005)
    return "9.00." + std::to_string(info.build) + "." + (info.revision < 10 ? "0" : "") +
           std::to_string(info.revision);
  return product_version(info);
}

std::string version_banner(Release release, Edition edition) {
  std::string text = banner_head(release);
  const std::string platform = "%PLATFORM%";
  text.replace(text.find(platform), platform.size(),
               thirty_two_bit(release, edition) ? "(Intel X86)" : "(X64)");
  return text + edition_info(release, edition).name + operating_system(release);
}

std::int64_t microsoft_version(Release release) {
  const ReleaseInfo& info = release_info(release);
  return (std::int64_t{info.major} << 24) | (std::int64_t{info.minor} << 16) | info.build;
}

std::string instance_server_name(const std::string& machine, const std::string& instance) {
  return instance.empty() ? machine : machine + "\\" + instance;
}

}  // namespace standin::internal
