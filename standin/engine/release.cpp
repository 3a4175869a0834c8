#include "standin/engine/release.h"

namespace standin {

const ReleaseInfo& release_info(Release release) {
  // The last service pack each release had (the builds shops run); from 2017 on Microsoft
  // ships cumulative updates only and ProductLevel stays "RTM".
  static const ReleaseInfo releases[] = {
      {"SQL Server 2005", 9, 0, 5000, 0, "SP4", 611, 0x72090002},
      {"SQL Server 2008", 10, 0, 6000, 29, "SP4", 655, 0x730B0003},
      {"SQL Server 2008 R2", 10, 50, 6000, 34, "SP3", 661, 0x730B0003},
      {"SQL Server 2012", 11, 0, 7001, 0, "SP4", 706, 0x74000004},
      {"SQL Server 2014", 12, 0, 6024, 0, "SP3", 782, 0x74000004},
      {"SQL Server 2016", 13, 0, 6300, 2, "SP3", 852, 0x74000004},
      {"SQL Server 2017", 14, 0, 1000, 169, "RTM", 869, 0x74000004},
      {"SQL Server 2019", 15, 0, 2000, 5, "RTM", 904, 0x74000004},
      {"SQL Server 2022", 16, 0, 1000, 6, "RTM", 957, 0x74000004},
  };
  return releases[static_cast<int>(release)];
}

std::string product_version(const ReleaseInfo& info) {
  return std::to_string(info.major) + "." + std::to_string(info.minor) + "." +
         std::to_string(info.build) + "." + std::to_string(info.revision);
}

}  // namespace standin
