// NTLM's three messages as Windows integrated authentication carries them inside TDS: the
// client's NEGOTIATE (in LOGIN7's SSPI field), the server's CHALLENGE (an SSPI token) and the
// client's AUTHENTICATE (an SSPI message). Every offset from the client is checked.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace standin::tds {

using NtlmChallengeNonce = std::array<std::uint8_t, 8>;

struct NtlmNegotiate {
  std::string domain;  // the domain the client names, if it does
};

struct NtlmAuthenticate {
  std::string domain;
  std::string user;
  std::string workstation;
  std::vector<std::uint8_t> lm_response;
  std::vector<std::uint8_t> nt_response;  // 24 bytes: NTLMv1; longer: NTLMv2
};

// Throw ProtocolError when the bytes are not that NTLM message.
NtlmNegotiate parse_ntlm_negotiate(std::span<const std::uint8_t> message);
NtlmAuthenticate parse_ntlm_authenticate(std::span<const std::uint8_t> message);

// A CHALLENGE naming `domain` as the target and `computer` as the server, with the target
// information NTLMv2 clients put in their answer.
std::vector<std::uint8_t> build_ntlm_challenge(const NtlmChallengeNonce& nonce,
                                               const std::string& domain,
                                               const std::string& computer);

}  // namespace standin::tds
