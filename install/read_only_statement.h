// Which statements change nothing on the server, so that a dry run may send them: queries
// and the server's own checks of a backup or a path.
#pragma once

#include <string_view>

namespace install {

// True for one SELECT without INTO, RESTORE FILELISTONLY / HEADERONLY / LABELONLY /
// VERIFYONLY, xp_fileexist and xp_fixeddrives. Anything else, including any text holding ";" (it
// could be a batch), counts as a change.
bool is_read_only_statement(std::string_view sql);

}  // namespace install
