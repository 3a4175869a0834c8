// PRELOGIN: the client's opening message and the server's answer, which settles how much of
// the connection is encrypted.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "standin/server/token_writer.h"

namespace standin::tds {

namespace encryption {
inline constexpr std::uint8_t kOff = 0x00;
inline constexpr std::uint8_t kOn = 0x01;
inline constexpr std::uint8_t kNotSupported = 0x02;
inline constexpr std::uint8_t kRequired = 0x03;
}  // namespace encryption

struct PreLoginRequest {
  std::uint8_t encryption = encryption::kNotSupported;
  bool mars = false;
};

// How much of a connection TLS covers.
enum class EncryptionScope {
  None,       // the client cannot encrypt and the server does not insist
  LoginOnly,  // the LOGIN7 message only, then plain again
  All,        // everything after the handshake
  Refused,    // the server insists and the client cannot: the connection ends
};

struct EncryptionChoice {
  std::uint8_t answer;  // what PRELOGIN's ENCRYPTION option answers
  EncryptionScope scope;
};

// As SQL Server decides: a client that offers encryption (ENCRYPT_OFF) gets its login
// encrypted, one that asks for it (ENCRYPT_ON, ENCRYPT_REQ) gets everything; with
// `forced` every connection is encrypted whole (answer ENCRYPT_REQ), and a client that cannot
// encrypt (ENCRYPT_NOT_SUP) is turned away.
EncryptionChoice choose_encryption(std::uint8_t client, bool forced);

// Throws ProtocolError when the options table points outside the message or the message is
// not a PRELOGIN table at all (a TLS handshake, say).
PreLoginRequest parse_prelogin(std::span<const std::uint8_t> payload);

std::vector<std::uint8_t> build_prelogin_response(const ServerVersion& version,
                                                  std::uint8_t encryption_answer);

}  // namespace standin::tds
