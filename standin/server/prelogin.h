// PRELOGIN: the client's opening message and the server's answer. This server has no
// certificate, so it answers every encryption request with ENCRYPT_NOT_SUP; a client that
// insists on encryption then gives up by itself.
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

// Throws ProtocolError when the options table points outside the message or the message is
// not a PRELOGIN table at all (a TLS handshake, say).
PreLoginRequest parse_prelogin(std::span<const std::uint8_t> payload);

std::vector<std::uint8_t> build_prelogin_response(const ServerVersion& version);

}  // namespace standin::tds
