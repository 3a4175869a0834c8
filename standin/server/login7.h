// LOGIN7: the client's login request. Every offset and length is checked against the message;
// the password is recovered from its XOR/nibble-swap obfuscation.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace standin::tds {

struct Login7 {
  std::uint32_t tds_version = 0;  // as the client sent it
  std::uint32_t packet_size = 0;  // 0: the server's default
  std::uint8_t option_flags1 = 0;
  std::uint8_t option_flags2 = 0;
  std::uint8_t type_flags = 0;
  std::uint8_t option_flags3 = 0;
  std::string host;
  std::string user;
  std::string password;
  std::string app;
  std::string server;
  std::string library;
  std::string language;
  std::string database;
  bool has_sspi = false;           // Windows authentication data is present
  std::vector<std::uint8_t> sspi;  // its bytes (an NTLM NEGOTIATE, a Kerberos token ...)
  bool has_feature_ext = false;    // the client asks for feature extensions (TDS 7.4)

  bool odbc() const { return (option_flags2 & 0x02) != 0; }
  bool integrated_security() const { return (option_flags2 & 0x80) != 0; }
};

// Throws ProtocolError on any structural fault.
Login7 parse_login7(std::span<const std::uint8_t> payload);

// The obfuscation works byte by byte: swap the nibbles, then XOR with 0xA5.
std::uint8_t obfuscate_password_byte(std::uint8_t plain);
std::uint8_t deobfuscate_password_byte(std::uint8_t scrambled);

}  // namespace standin::tds
