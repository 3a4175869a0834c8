#include "runtime/odbc/encryption_settings.h"

#include "runtime/strings.h"

namespace rt::odbc {

std::optional<EncryptMode> parse_encrypt_mode(std::string_view text) {
  const std::string word = ascii_lowercase(trim_text(text));
  if (word == "optional" || word == "no") return EncryptMode::optional;
  if (word == "mandatory" || word == "yes") return EncryptMode::mandatory;
  if (word == "strict") return EncryptMode::strict;
  return std::nullopt;
}

}  // namespace rt::odbc
