#include "runtime/odbc/diagnostics.h"

#include <algorithm>
#include <cctype>

#include "runtime/odbc/statement_passwords.h"
#include "runtime/strings.h"

namespace rt::odbc {
namespace {

bool starts_with_class(const DiagRecord& record, std::string_view sqlstate_class) {
  return record.sqlstate.compare(0, 2, sqlstate_class) == 0;
}

// Where a braced value that starts at `open` ends (one past its closing brace). The ODBC
// rule reads "}}" as a "}" and stops at a single "}"; FreeTDS before 1.4 stops at the first
// "}" followed by ";" or the end. The later of the two, so that neither way leaves a piece.
std::size_t braced_value_end(std::string_view text, std::size_t open) {
  std::size_t odbc = text.size();
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != '}') continue;
    if (i + 1 < text.size() && text[i + 1] == '}') {
      ++i;
      continue;
    }
    odbc = i + 1;
    break;
  }
  std::size_t legacy = text.size();
  for (std::size_t i = text.find('}', open + 1); i != std::string_view::npos;
       i = text.find('}', i + 1)) {
    if (i + 1 == text.size() || text[i + 1] == ';') {
      legacy = i + 1;
      break;
    }
  }
  return std::max(odbc, legacy);
}

// Blanks out the value after each "PWD=" or "Password=" (any case) up to the end of the
// attribute: a braced value to its closing brace, else to the next ";".
void hide_password_attributes(std::string& text) {
  for (std::string_view key : {"pwd", "password"}) {
    std::size_t pos = 0;
    while (pos + key.size() < text.size()) {
      const std::size_t equals = pos + key.size();
      const bool at_key =
          equal_ignoring_ascii_case(std::string_view(text).substr(pos, key.size()), key) &&
          text[equals] == '=' &&
          (pos == 0 || !std::isalnum(static_cast<unsigned char>(text[pos - 1])));
      if (!at_key) {
        ++pos;
        continue;
      }
      const std::size_t value_start = equals + 1;
      const std::size_t value_end = value_start < text.size() && text[value_start] == '{'
                                        ? braced_value_end(text, value_start)
                                        : std::min(text.find(';', value_start), text.size());
      text.replace(value_start, value_end - value_start, "***");
      pos = value_start + 3;
    }
  }
}

bool after_quote(const std::string& text, std::size_t at) {
  return at > 0 && (text[at - 1] == '\'' || text[at - 1] == '"');
}

// Blanks out each quoted echo of a password the statement sets (see hide_passwords).
void hide_statement_passwords(std::string& text, std::string_view statement) {
  for (const PasswordLiteral& literal : password_literals(statement)) {
    for (const std::string& form : {literal.written, literal.value}) {
      if (another_piece_starts_with(statement, form)) continue;
      for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at)) {
        if (after_quote(text, at)) {
          text.replace(at, form.size(), "***");
          at += 3;
        } else {
          ++at;
        }
      }
    }
  }
}

}  // namespace

bool is_error_record(const DiagRecord& record) {
  return !starts_with_class(record, "01") && !starts_with_class(record, "02") &&
         !starts_with_class(record, "00");
}

bool reports_connection_failure(const DiagRecord& record) {
  return starts_with_class(record, "08");
}

bool reports_login_refused(const DiagRecord& record) {
  return starts_with_class(record, "28") || record.native_error == 18456;
}

bool reports_untrusted_certificate(const DiagRecord& record) {
  // Windows reports the SSPI/CryptoAPI status as the native error; the drivers for Linux
  // report OpenSSL's text.
  constexpr long kUntrustedRoot = -2146893019;       // SEC_E_UNTRUSTED_ROOT
  constexpr long kWrongPrincipal = -2146893022;      // SEC_E_WRONG_PRINCIPAL
  constexpr long kCertificateExpired = -2146893016;  // SEC_E_CERT_EXPIRED
  constexpr long kChainUntrusted = -2146762487;      // CERT_E_UNTRUSTEDROOT
  for (long code : {kUntrustedRoot, kWrongPrincipal, kCertificateExpired, kChainUntrusted}) {
    if (record.native_error == code) return true;
  }
  return ascii_lowercase(record.message).find("certificate") != std::string::npos;
}

std::string strip_driver_prefixes(std::string_view message) {
  while (!message.empty() && message.front() == '[') {
    const std::size_t close = message.find(']');
    if (close == std::string_view::npos) break;
    message.remove_prefix(close + 1);
  }
  return std::string(message);
}

std::string hide_passwords(std::string_view message, std::string_view statement) {
  std::string out(message);
  hide_password_attributes(out);
  if (!statement.empty()) hide_statement_passwords(out, statement);
  return out;
}

std::string compose_error_text(const std::vector<DiagRecord>& records, std::string_view statement,
                               bool connection_lost) {
  const bool any_error = std::any_of(records.begin(), records.end(), is_error_record);
  std::vector<std::string> texts;
  for (const DiagRecord& record : records) {
    if (any_error && !is_error_record(record)) continue;
    std::string text = hide_passwords(strip_driver_prefixes(record.message), statement);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (text.empty() || std::find(texts.begin(), texts.end(), text) != texts.end()) continue;
    texts.push_back(std::move(text));
  }
  if (connection_lost &&
      std::find(texts.begin(), texts.end(), kConnectionLostText) == texts.end()) {
    texts.emplace_back(kConnectionLostText);
  }
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined += ' ';
    joined += text;
  }
  return joined;
}

}  // namespace rt::odbc
