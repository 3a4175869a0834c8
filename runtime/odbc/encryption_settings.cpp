#include "runtime/odbc/encryption_settings.h"

#include "runtime/profile.h"
#include "runtime/strings.h"

namespace rt::odbc {

std::optional<EncryptMode> parse_encrypt_mode(std::string_view text) {
  const std::string word = ascii_lowercase(trim_text(text));
  if (word == "optional" || word == "no") return EncryptMode::optional;
  if (word == "mandatory" || word == "yes") return EncryptMode::mandatory;
  if (word == "strict") return EncryptMode::strict;
  return std::nullopt;
}

std::optional<bool> parse_yes_or_no(std::string_view text) {
  const std::string word = ascii_lowercase(trim_text(text));
  if (word == "yes" || word == "1" || word == "true") return true;
  if (word == "no" || word == "0" || word == "false") return false;
  return std::nullopt;
}

bool is_encryption_setting(std::string_view name) {
  const std::string key = ascii_lowercase(name);
  return key == "encrypt" || key == "trustservercertificate" || key == "hostnameincertificate";
}

std::string apply_encryption_setting(EncryptionSettings& settings, std::string_view name,
                                     std::string_view value) {
  const std::string key = ascii_lowercase(name);
  if (key == "encrypt") {
    auto mode = parse_encrypt_mode(value);
    if (!mode) return "encrypt: give optional, mandatory or strict";
    settings.encrypt = *mode;
  } else if (key == "trustservercertificate") {
    auto trust = parse_yes_or_no(value);
    if (!trust) return "trustservercertificate: give yes or no";
    settings.trust_server_certificate = trust;
  } else if (key == "hostnameincertificate") {
    settings.hostname_in_certificate = trim_text(value);
  }
  return {};
}

EncryptionSettings encryption_settings_from_file(std::string_view file,
                                                 std::vector<std::string>* problems) {
  EncryptionSettings settings;
  for (const char* key : {"encrypt", "trustservercertificate", "hostnameincertificate"}) {
    // A key that is not there keeps the default; one that is there must read.
    const std::string value = read_profile(file, "connection", key, "\x01");
    if (value == "\x01") continue;
    std::string problem = apply_encryption_setting(settings, key, value);
    if (!problem.empty() && problems != nullptr) problems->push_back(problem);
  }
  return settings;
}

}  // namespace rt::odbc
