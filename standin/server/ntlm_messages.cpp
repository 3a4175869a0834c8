#include "standin/server/ntlm_messages.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "standin/server/byte_reader.h"
#include "standin/server/byte_writer.h"
#include "standin/server/ntlm_check.h"
#include "standin/server/utf16.h"

namespace standin::tds {
namespace {

constexpr std::uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr std::uint32_t kNegotiate = 1, kChallenge = 2, kAuthenticate = 3;

namespace flag {
constexpr std::uint32_t kUnicode = 0x00000001;
constexpr std::uint32_t kRequestTarget = 0x00000004;
constexpr std::uint32_t kNtlm = 0x00000200;
constexpr std::uint32_t kDomainSupplied = 0x00001000;
constexpr std::uint32_t kAlwaysSign = 0x00008000;
constexpr std::uint32_t kTargetTypeDomain = 0x00010000;
constexpr std::uint32_t kExtendedSessionSecurity = 0x00080000;
constexpr std::uint32_t kTargetInfo = 0x00800000;
constexpr std::uint32_t kVersion = 0x02000000;
constexpr std::uint32_t k128 = 0x20000000;
constexpr std::uint32_t k56 = 0x80000000;
}  // namespace flag

// Target information (AV_PAIR) ids.
constexpr std::uint16_t kAvEol = 0, kAvNbComputerName = 1, kAvNbDomainName = 2,
                        kAvDnsComputerName = 3, kAvDnsDomainName = 4, kAvTimestamp = 7;

// Reads the signature and message type; returns a reader past them.
ByteReader open_message(std::span<const std::uint8_t> message, std::uint32_t type) {
  ByteReader in(message);
  auto signature = in.bytes(sizeof kSignature);
  if (!std::equal(signature.begin(), signature.end(), kSignature) || in.u32le() != type)
    throw ProtocolError("The SSPI data is not the NTLM message expected.");
  return in;
}

// A field's bytes: its length, maximum length and offset, pointing into the message.
std::span<const std::uint8_t> field(ByteReader& in, std::span<const std::uint8_t> message) {
  std::uint16_t length = in.u16le();
  in.u16le();  // MaximumLength
  std::uint32_t offset = in.u32le();
  if (length == 0) return {};
  if (offset > message.size() || length > message.size() - offset)
    throw ProtocolError("An NTLM field points outside the message.");
  return message.subspan(offset, length);
}

std::string text(std::span<const std::uint8_t> bytes, bool unicode) {
  if (unicode) return utf16le_bytes_to_utf8(bytes);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> utf16le(const std::string& text) { return utf8_to_utf16le_bytes(text); }

// 100-nanosecond intervals since 1601-01-01, as Windows keeps time.
std::uint64_t windows_file_time() {
  constexpr std::uint64_t kFrom1601To1970 = 11644473600ULL;
  auto since_1970 = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return (kFrom1601To1970 * 1000000ULL + static_cast<std::uint64_t>(since_1970.count())) * 10;
}

}  // namespace

NtlmNegotiate parse_ntlm_negotiate(std::span<const std::uint8_t> message) {
  ByteReader in = open_message(message, kNegotiate);
  std::uint32_t flags = in.u32le();
  auto domain = field(in, message);
  NtlmNegotiate negotiate;
  if (flags & flag::kDomainSupplied) negotiate.domain = text(domain, false);  // OEM
  return negotiate;
}

NtlmAuthenticate parse_ntlm_authenticate(std::span<const std::uint8_t> message) {
  ByteReader in = open_message(message, kAuthenticate);
  auto lm = field(in, message);
  auto nt = field(in, message);
  auto domain = field(in, message);
  auto user = field(in, message);
  auto workstation = field(in, message);
  field(in, message);  // EncryptedRandomSessionKey
  bool unicode = (in.u32le() & flag::kUnicode) != 0;
  NtlmAuthenticate authenticate;
  authenticate.domain = text(domain, unicode);
  authenticate.user = text(user, unicode);
  authenticate.workstation = text(workstation, unicode);
  authenticate.lm_response.assign(lm.begin(), lm.end());
  authenticate.nt_response.assign(nt.begin(), nt.end());
  return authenticate;
}

std::vector<std::uint8_t> build_ntlm_challenge(const NtlmChallengeNonce& nonce,
                                               const std::string& domain,
                                               const std::string& computer) {
  const std::vector<std::uint8_t> target_name = utf16le(upper_ascii(domain));
  std::vector<std::uint8_t> target_info;
  ByteWriter info(target_info);
  auto pair = [&](std::uint16_t id, const std::vector<std::uint8_t>& value) {
    info.u16le(id);
    info.u16le(static_cast<std::uint16_t>(value.size()));
    info.bytes(value);
  };
  pair(kAvNbDomainName, utf16le(upper_ascii(domain)));
  pair(kAvNbComputerName, utf16le(upper_ascii(computer)));
  pair(kAvDnsDomainName, utf16le(domain));
  pair(kAvDnsComputerName, utf16le(computer));
  std::vector<std::uint8_t> timestamp;
  ByteWriter(timestamp).u64le(windows_file_time());
  pair(kAvTimestamp, timestamp);
  pair(kAvEol, {});

  constexpr std::uint32_t kHeaderSize = 56;  // up to and with the Version field
  const std::uint32_t flags = flag::kUnicode | flag::kRequestTarget | flag::kNtlm |
                              flag::kAlwaysSign | flag::kTargetTypeDomain |
                              flag::kExtendedSessionSecurity | flag::kTargetInfo | flag::kVersion |
                              flag::k128 | flag::k56;
  std::vector<std::uint8_t> out;
  ByteWriter w(out);
  w.bytes(kSignature);
  w.u32le(kChallenge);
  w.u16le(static_cast<std::uint16_t>(target_name.size()));
  w.u16le(static_cast<std::uint16_t>(target_name.size()));
  w.u32le(kHeaderSize);
  w.u32le(flags);
  w.bytes(nonce);
  w.u64le(0);  // Reserved
  w.u16le(static_cast<std::uint16_t>(target_info.size()));
  w.u16le(static_cast<std::uint16_t>(target_info.size()));
  w.u32le(kHeaderSize + static_cast<std::uint32_t>(target_name.size()));
  // Version: Windows Server 2016 (10.0.14393), NTLM revision 15.
  const std::uint8_t version[8] = {10, 0, 0x39, 0x38, 0, 0, 0, 15};
  w.bytes(version);
  w.bytes(target_name);
  w.bytes(target_info);
  return out;
}

}  // namespace standin::tds
