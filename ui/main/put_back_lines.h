// Log lines that say where the old database's data is; dbinstall's report reads them.
#pragma once

#include <string_view>

namespace ui {

// The copy made just before the drop, followed by its path.
inline constexpr std::string_view kOldDatabaseCopiedLine = "旧数据库已备份到：";
// The last line of a put back: the old database is back, from the copy whose path follows.
inline constexpr std::string_view kPutBackLine = "旧数据库已从备份恢复：";
// ... or it is not, and its data is in the copy whose path follows.
inline constexpr std::string_view kNotPutBackLine = "旧数据库没有恢复，它的数据在备份：";
// ... or there is no copy to put back.
inline constexpr std::string_view kNoCopyLine = "旧数据库没有恢复：没有旧数据库的备份。";

}  // namespace ui
