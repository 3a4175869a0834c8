#include "standin/server/command_line.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace standin {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<std::int64_t> whole_number(const std::string& text, std::int64_t most) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::int64_t value = std::stoll(text);
  if (value > most) return std::nullopt;
  return value;
}

std::optional<Release> parse_release(const std::string& text) {
  static const std::map<std::string, Release> releases = {
      {"2005", Release::v2005}, {"2008", Release::v2008}, {"2008r2", Release::v2008R2},
      {"2012", Release::v2012}, {"2014", Release::v2014}, {"2016", Release::v2016},
      {"2017", Release::v2017}, {"2019", Release::v2019}, {"2022", Release::v2022}};
  auto found = releases.find(lower(text));
  if (found == releases.end()) return std::nullopt;
  return found->second;
}

std::optional<Edition> parse_edition(const std::string& text) {
  static const std::map<std::string, Edition> editions = {{"express", Edition::Express},
                                                          {"standard", Edition::Standard},
                                                          {"enterprise", Edition::Enterprise},
                                                          {"developer", Edition::Developer}};
  auto found = editions.find(lower(text));
  if (found == editions.end()) return std::nullopt;
  return found->second;
}

bool is_drive_letter(const std::string& text) {
  return text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]));
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// "C,D" → "cd".
std::optional<std::string> parse_drives(const std::string& text) {
  std::string drives;
  for (const std::string& part : split(text, ',')) {
    if (!is_drive_letter(part)) return std::nullopt;
    drives += lower(part);
  }
  return drives;
}

// "C=500,D=20000".
std::optional<std::vector<std::pair<char, std::int64_t>>> parse_free_space(
    const std::string& text) {
  std::vector<std::pair<char, std::int64_t>> free;
  for (const std::string& part : split(text, ',')) {
    std::size_t at = part.find('=');
    if (at == std::string::npos || !is_drive_letter(part.substr(0, at))) return std::nullopt;
    auto mb = whole_number(part.substr(at + 1), std::int64_t{1} << 40);
    if (!mb) return std::nullopt;
    free.emplace_back(lower(part.substr(0, at))[0], *mb);
  }
  return free;
}

// "DOMAIN\name:password": Windows account names hold no ':', passwords may.
std::optional<WindowsLogin> parse_windows_login(const std::string& text) {
  std::size_t colon = text.find(':');
  std::size_t backslash = text.find('\\');
  if (colon == std::string::npos || backslash == std::string::npos || backslash == 0 ||
      backslash + 1 >= colon)
    return std::nullopt;
  return WindowsLogin{text.substr(0, colon), text.substr(colon + 1)};
}

std::optional<int> parse_port(const std::string& text) {
  auto port = whole_number(text, 65535);
  if (!port) return std::nullopt;
  return static_cast<int>(*port);
}

}  // namespace

void print_usage(std::ostream& out) {
  out << "usage: sqlserver_standin --port PORT --root DIR --sa-password PASSWORD [options]\n"
         "  --port PORT              TCP port to listen on (0: any free port)\n"
         "  --root DIR               directory holding the server's catalog and files\n"
         "  --sa-password PASSWORD   password of the sa login\n"
         "  --listen ADDRESS         address to listen on (default 127.0.0.1)\n"
         "The server it plays:\n"
         "  --version V              2005, 2008, 2008R2, 2012, 2014, 2016, 2017, 2019 (default)\n"
         "                           or 2022\n"
         "  --edition E              express, standard, enterprise or developer (default)\n"
         "  --instance NAME          a named instance (default: the default instance)\n"
         "  --database-cap-mb N      the largest database, in MB (default: Express's cap)\n"
         "  --windows-auth-only      Windows Authentication mode: every SQL Server login fails\n"
         "  --sa-disabled            the sa login is disabled\n"
         "  --windows-login 'DOMAIN\\name:password'\n"
         "                           a Windows account in sysadmin, by NTLM (repeatable)\n"
         "  --password-policy        CREATE LOGIN checks Windows' password complexity\n"
         "  --drives C,D             the machine's drive letters (default: every letter)\n"
         "  --free-mb C=500,D=20000  free space of drives (default: room for everything)\n"
         "  --model-mb N             size of the model database, in MB\n"
         "  --force-encryption       every connection encrypted whole; clients that cannot\n"
         "                           encrypt are turned away (default: the login at least)\n"
         "  --strict-encryption      TDS 8.0 (TLS before PRELOGIN): not available, refused\n"
         "  --certificate FILE       the server's certificate (PEM); with --key\n"
         "  --key FILE               its private key (PEM); default: a self-signed certificate\n";
}

std::optional<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error) {
  CommandLine line;
  bool have_port = false, have_root = false, have_password = false;
  const std::map<std::string, bool*> flags = {
      {"--windows-auth-only", &line.engine.windows_authentication_only},
      {"--sa-disabled", &line.engine.sa_disabled},
      {"--password-policy", &line.engine.password_policy},
      {"--force-encryption", &line.server.force_encryption},
      {"--strict-encryption", &line.server.strict_encryption}};
  // Each option with a value: true when the value reads.
  const std::map<std::string, std::function<bool(const std::string&)>> valued = {
      {"--port",
       [&](const std::string& v) {
         auto port = parse_port(v);
         if (port) line.server.port = *port;
         return have_port = port.has_value();
       }},
      {"--root",
       [&](const std::string& v) {
         line.root = v;
         return have_root = !v.empty();
       }},
      {"--sa-password",
       [&](const std::string& v) {
         line.sa_password = v;
         return have_password = true;
       }},
      {"--listen",
       [&](const std::string& v) {
         line.server.listen_address = v;
         return !v.empty();
       }},
      {"--version",
       [&](const std::string& v) {
         auto release = parse_release(v);
         if (release) line.engine.release = *release;
         return release.has_value();
       }},
      {"--edition",
       [&](const std::string& v) {
         auto edition = parse_edition(v);
         if (edition) line.engine.edition = *edition;
         return edition.has_value();
       }},
      {"--instance",
       [&](const std::string& v) {
         line.engine.instance_name = v;
         return !v.empty() && v.find('\\') == std::string::npos;
       }},
      {"--database-cap-mb",
       [&](const std::string& v) {
         line.engine.database_cap_mb = whole_number(v, std::int64_t{1} << 40);
         return line.engine.database_cap_mb.has_value();
       }},
      {"--windows-login",
       [&](const std::string& v) {
         auto login = parse_windows_login(v);
         if (login) line.engine.windows_logins.push_back(*login);
         return login.has_value();
       }},
      {"--drives",
       [&](const std::string& v) {
         auto drives = parse_drives(v);
         if (drives) line.engine.drives = *drives;
         return drives.has_value();
       }},
      {"--free-mb",
       [&](const std::string& v) {
         auto free = parse_free_space(v);
         if (free) line.engine.free_mb = *free;
         return free.has_value();
       }},
      {"--model-mb",
       [&](const std::string& v) {
         line.engine.model_mb = whole_number(v, std::int64_t{1} << 40);
         return line.engine.model_mb.has_value();
       }},
      {"--certificate",
       [&](const std::string& v) {
         line.server.certificate_file = v;
         return !v.empty();
       }},
      {"--key",
       [&](const std::string& v) {
         line.server.key_file = v;
         return !v.empty();
       }},
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (auto flag = flags.find(option); flag != flags.end()) {
      *flag->second = true;
      continue;
    }
    auto with_value = valued.find(option);
    if (with_value == valued.end()) {
      error = "unknown option " + option;
      return std::nullopt;
    }
    if (i + 1 >= arguments.size()) {
      error = option + " needs a value";
      return std::nullopt;
    }
    if (!with_value->second(arguments[++i])) {
      error = "bad value for " + option;
      return std::nullopt;
    }
  }
  if (!have_port || !have_root || !have_password) {
    error = "--port, --root and --sa-password are required";
    return std::nullopt;
  }
  if (line.server.certificate_file.empty() != line.server.key_file.empty()) {
    error = "--certificate and --key go together";
    return std::nullopt;
  }
  return line;
}

}  // namespace standin
