#include "install/read_only_statement.h"

#include <string>

namespace install {
namespace {

// Lower-case words of the text, split at blanks and punctuation other than "." and "_".
std::string words(std::string_view sql) {
  std::string out = " ";
  for (char c : sql) {
    const bool word_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '@' || c == '#' ||
                           c == '$' || static_cast<unsigned char>(c) >= 0x80;
    if (word_char) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (out.back() != ' ') {
      out += ' ';
    }
  }
  if (out.back() != ' ') out += ' ';
  return out;
}

bool starts_with(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool is_read_only_statement(std::string_view sql) {
  if (sql.find(';') != std::string_view::npos) return false;
  const std::string w = words(sql);
  if (starts_with(w, " select ")) return w.find(" into ") == std::string::npos;
  for (std::string_view check : {" restore filelistonly ", " restore headeronly ",
                                 " restore labelonly ", " restore verifyonly "})
    if (starts_with(w, check)) return true;
  for (std::string_view procedure :
       {" exec master.dbo.xp_fileexist ", " exec xp_fileexist ",
        " execute master.dbo.xp_fileexist ", " execute xp_fileexist ", " master.dbo.xp_fileexist ",
        " xp_fileexist ", " exec master.dbo.xp_fixeddrives "})
    if (starts_with(w, procedure)) return true;
  return false;
}

}  // namespace install
