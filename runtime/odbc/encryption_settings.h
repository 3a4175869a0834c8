// How the session encrypts its connection, when the operator asks for more than the driver's
// own default: the unattended installer fills these from its settings. The same three
// settings reach every driver in its own words (see connection_attributes()).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt::odbc {

enum class EncryptMode {
  driver_default,  // nothing said: Driver 18 encrypts, older drivers and FreeTDS may not
  optional,        // encrypted only when the server insists
  mandatory,       // always encrypted (TLS inside the login exchange)
  strict,          // TDS 8: TLS before anything else, as a server with "force strict" wants
};

struct EncryptionSettings {
  EncryptMode encrypt = EncryptMode::driver_default;
  // Unset: trusted for a server on this machine only (microsoft_driver.h).
  std::optional<bool> trust_server_certificate;
  // The name the server's certificate must carry, when it is not the server's name.
  std::string hostname_in_certificate;
};

// "optional", "mandatory" or "strict" (and "yes" / "no", Driver 17's words for mandatory and
// optional), in any case; nothing for anything else.
std::optional<EncryptMode> parse_encrypt_mode(std::string_view text);
// "yes"/"no" (and 1/0, true/false), in any case; nothing for anything else.
std::optional<bool> parse_yes_or_no(std::string_view text);

// What one named setting asks of the encryption; "" when its value is good, else why not.
// `name` is "encrypt", "trustservercertificate" or "hostnameincertificate" (the settings
// file's [connection] keys); false when it is none of them.
bool is_encryption_setting(std::string_view name);
std::string apply_encryption_setting(EncryptionSettings& settings, std::string_view name,
                                     std::string_view value);

// The [connection] section of the settings file (dbinstall.ini), which the window and
// dbinstall both read; `problems` gets a line for each value that does not read (the setting
// then keeps the driver's default).
EncryptionSettings encryption_settings_from_file(std::string_view file,
                                                 std::vector<std::string>* problems = nullptr);

}  // namespace rt::odbc
