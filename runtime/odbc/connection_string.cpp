#include "runtime/odbc/connection_string.h"

#include <algorithm>
#include <cctype>

#include "runtime/odbc/encryption_attributes.h"
#include "runtime/odbc/odbc_settings.h"
#include "runtime/strings.h"

namespace rt::odbc {
namespace {

bool is_local_machine_alias(std::string_view host) {
  return host == "." || ascii_lowercase(host) == "(local)";
}

// Settings we add ourselves (TDS version, character set) are written bare: FreeTDS 1.3
// does not take braces off them. Anything unusual falls back to the default.
std::string safe_setting(std::string_view value, std::string_view fallback) {
  const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
  return std::string(plain ? value : fallback);
}

// A value every FreeTDS version reads the same way without braces: no ";", nothing at the
// ends that a parser might trim or take for an opening brace or quote.
bool readable_bare(std::string_view value) {
  if (value.empty() || value.find(';') != std::string_view::npos) return false;
  const char first = value.front();
  const char last = value.back();
  return first != '{' && first != '"' && first != '\'' && first != ' ' && last != ' ' &&
         first != '\t' && last != '\t';
}

class ValueWriter {
 public:
  ValueWriter(bool freetds, BraceStyle style) : freetds_(freetds), style_(style) {}

  // Appends "KEY=value;" and reports false when the value cannot be written in this style.
  bool add(std::string& out, std::string_view key, std::string_view value) {
    std::optional<std::string> written;
    if (!freetds_ || value.find('}') == std::string_view::npos) {
      written = brace_value(value, BraceStyle::doubled);
    } else if (readable_bare(value)) {
      written = std::string(value);
    } else {
      style_dependent_ = true;
      written = brace_value(value, style_);
    }
    if (!written) return false;
    out.append(key).append("=").append(*written).append(";");
    return true;
  }

  bool style_dependent() const { return style_dependent_; }

 private:
  bool freetds_;
  BraceStyle style_;
  bool style_dependent_ = false;
};

std::optional<std::string> build(const ConnectionRequest& request, BraceStyle style,
                                 bool& style_dependent) {
  ValueWriter writer(is_freetds_driver(request.driver), style);
  std::string out;
  bool ok = true;
  for (const Attribute& attribute : connection_attributes(request)) {
    if (attribute.own_setting) {
      out += attribute.key + "=" + attribute.value + ";";
    } else {
      ok = ok && writer.add(out, attribute.key, attribute.value);
    }
  }
  // Windows authentication goes without either (Trusted_Connection in the attributes).
  if (!uses_windows_authentication(request)) {
    ok = ok && writer.add(out, "UID", request.login);
    ok = ok && writer.add(out, "PWD", request.password);
  }
  style_dependent = writer.style_dependent();
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::vector<Attribute> connection_attributes(const ConnectionRequest& request) {
  std::vector<Attribute> attributes = {{"DRIVER", request.driver}};
  const bool freetds = is_freetds_driver(request.driver);
  if (freetds) {
    const ServerAddress address = split_server_for_freetds(request.server);
    attributes.push_back({"SERVER", address.host});
    if (!address.port.empty()) attributes.push_back({"PORT", address.port});
  } else {
    attributes.push_back({"SERVER", request.server});
  }
  if (!request.database.empty()) attributes.push_back({"DATABASE", request.database});
  if (freetds) {
    attributes.push_back(
        {"TDS_Version", safe_setting(request.tds_version, kDefaultTdsVersion), true});
    // Narrow texts inside the driver are UTF-8, so Chinese survives both ways.
    attributes.push_back({"ClientCharset", "UTF-8", true});
  }
  for (Attribute& attribute : encryption_attributes(request)) {
    attributes.push_back(std::move(attribute));
  }
  // As sqlcmd without -U: the account the program runs as (Microsoft's drivers through
  // SSPI, FreeTDS through Kerberos where it was built with it).
  if (uses_windows_authentication(request))
    attributes.push_back({"Trusted_Connection", "yes", true});
  return attributes;
}

std::optional<std::string> brace_value(std::string_view value, BraceStyle style) {
  std::string out = "{";
  if (style == BraceStyle::doubled) {
    for (char c : value) {
      out += c;
      if (c == '}') out += '}';
    }
  } else {
    if (value.find("};") != std::string_view::npos) return std::nullopt;
    out.append(value);
  }
  out += '}';
  return out;
}

bool uses_windows_authentication(const ConnectionRequest& request) { return request.login.empty(); }

bool is_freetds_driver(std::string_view driver) {
  const std::string name = ascii_lowercase(driver);
  return name.find("freetds") != std::string::npos || name.find("tdsodbc") != std::string::npos;
}

ServerAddress split_server_for_freetds(std::string_view server) {
  ServerAddress address;
  const std::size_t comma = server.find(',');
  std::string_view host = server.substr(0, comma);
  if (comma != std::string_view::npos) {
    address.port = std::string(server.substr(comma + 1));
    // An explicit port wins over an instance name, as with SQL Server's own clients.
    if (!address.port.empty()) host = host.substr(0, host.find('\\'));
  }
  const std::size_t backslash = host.find('\\');
  const std::string_view machine = host.substr(0, backslash);
  const std::string_view instance =
      backslash == std::string_view::npos ? std::string_view() : host.substr(backslash);
  address.host = is_local_machine_alias(machine) ? "127.0.0.1" : std::string(machine);
  address.host.append(instance);
  // A default instance listens on SQL Server's port; FreeTDS, given a bare host name that
  // no freetds.conf names, would not know it. A named instance is found through the browser.
  if (comma == std::string_view::npos && instance.empty()) address.port = "1433";
  return address;
}

std::vector<std::string> connection_strings(const ConnectionRequest& request) {
  std::vector<std::string> candidates;
  bool style_dependent = false;
  // The installed FreeTDS (Debian 12 ships 1.3) reads the legacy way; newer ones the ODBC way.
  if (auto legacy = build(request, BraceStyle::freetds_legacy, style_dependent)) {
    candidates.push_back(std::move(*legacy));
  }
  if (style_dependent || candidates.empty()) {
    bool unused = false;
    if (auto doubled = build(request, BraceStyle::doubled, unused)) {
      candidates.push_back(std::move(*doubled));
    }
  }
  return candidates;
}

}  // namespace rt::odbc
