#include "runtime/odbc/encryption_attributes.h"

#include <cstdlib>
#include <optional>

#include "runtime/odbc/microsoft_driver.h"
#include "runtime/strings.h"

namespace rt::odbc {
namespace {

// N of "ODBC Driver N for SQL Server"; nothing for other drivers.
std::optional<int> odbc_driver_version(std::string_view driver) {
  const std::string name = ascii_lowercase(driver);
  constexpr std::string_view prefix = "odbc driver ";
  constexpr std::string_view suffix = " for sql server";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
  const std::string number =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::atoi(number.c_str());
}

std::string freetds_encryption(EncryptMode mode) {
  return mode == EncryptMode::optional ? "off" : "require";
}

std::string encrypt_value(EncryptMode mode, bool knows_strict) {
  if (!knows_strict) return mode == EncryptMode::optional ? "no" : "yes";
  switch (mode) {
    case EncryptMode::optional:
      return "Optional";
    case EncryptMode::strict:
      return "Strict";
    default:
      return "Mandatory";
  }
}

}  // namespace

std::vector<Attribute> encryption_attributes(const ConnectionRequest& request) {
  const EncryptionSettings& settings = request.encryption;
  std::vector<Attribute> attributes;
  if (is_freetds_driver(request.driver)) {
    if (settings.encrypt != EncryptMode::driver_default) {
      attributes.push_back({"Encryption", freetds_encryption(settings.encrypt), true});
    }
    return attributes;
  }

  const std::optional<int> version = odbc_driver_version(request.driver);
  const bool driver_18_or_later = version && *version >= 18;
  if (settings.encrypt != EncryptMode::driver_default) {
    attributes.push_back({"Encrypt", encrypt_value(settings.encrypt, driver_18_or_later), true});
  }
  if (is_microsoft_tls_driver(request.driver)) {
    const bool trusted = settings.trust_server_certificate.value_or(
        names_this_machine(request.server, request.computer_name, request.other_local_names));
    if (trusted) {
      attributes.push_back({"TrustServerCertificate", "yes", true});
    } else if (settings.trust_server_certificate) {
      attributes.push_back({"TrustServerCertificate", "no", true});
    }
  }
  if (driver_18_or_later && !settings.hostname_in_certificate.empty()) {
    attributes.push_back({"HostnameInCertificate", settings.hostname_in_certificate});
  }
  return attributes;
}

}  // namespace rt::odbc
