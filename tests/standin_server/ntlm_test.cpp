// NTLM as the server reads and checks it: the worked NTLMv2 example of Microsoft's NTLM
// documentation, answers that must not pass, and messages that do not hold together.
#include <gtest/gtest.h>

#include "standin/server/ntlm_check.h"
#include "standin/server/ntlm_messages.h"
#include "standin/server/protocol_error.h"
#include "tests/standin_server/tds_test_client.h"

namespace tdstest {
namespace {

using standin::tds::NtlmAuthenticate;
using standin::tds::NtlmChallengeNonce;

Bytes utf16(const std::string& ascii) {
  Bytes out;
  for (char c : ascii) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// User "User" of domain "Domain", password "Password", server challenge 0123456789abcdef,
// client challenge aa..aa, time 0, target information naming "Domain" and "Server".
NtlmAuthenticate documented_answer() {
  const Bytes target_info = cat({{0x02, 0x00, 0x0C, 0x00},
                                 utf16("Domain"),
                                 {0x01, 0x00, 0x0C, 0x00},
                                 utf16("Server"),
                                 {0x00, 0x00, 0x00, 0x00}});
  const Bytes blob = cat({{0x01, 0x01, 0, 0, 0, 0, 0, 0},
                          Bytes(8, 0x00),
                          Bytes(8, 0xAA),
                          Bytes(4, 0x00),
                          target_info,
                          Bytes(4, 0x00)});
  const Bytes proof = {0x68, 0xcd, 0x0a, 0xb8, 0x51, 0xe5, 0x1c, 0x96,
                       0xaa, 0xbc, 0x92, 0x7b, 0xeb, 0xef, 0x6a, 0x1c};
  NtlmAuthenticate answer;
  answer.domain = "Domain";
  answer.user = "User";
  answer.nt_response = cat({proof, blob});
  return answer;
}

const NtlmChallengeNonce kDocumentedNonce = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

TEST(StandinNtlm, TheDocumentedNtlmv2AnswerPassesAndNothingElse) {
  EXPECT_TRUE(
      standin::tds::ntlmv2_answer_matches(documented_answer(), kDocumentedNonce, "Password"));
  // The user name is hashed upper-cased: its case does not matter; the domain's does.
  NtlmAuthenticate lower_user = documented_answer();
  lower_user.user = "user";
  EXPECT_TRUE(standin::tds::ntlmv2_answer_matches(lower_user, kDocumentedNonce, "Password"));

  struct Case {
    const char* what;
    NtlmAuthenticate answer;
    NtlmChallengeNonce nonce;
    const char* password;
  };
  NtlmAuthenticate other_domain = documented_answer();
  other_domain.domain = "DOMAIN";
  NtlmAuthenticate changed_blob = documented_answer();
  changed_blob.nt_response.back() ^= 1;
  NtlmAuthenticate ntlmv1 = documented_answer();
  ntlmv1.nt_response.resize(24);
  NtlmAuthenticate empty = documented_answer();
  empty.nt_response.clear();
  NtlmChallengeNonce other_nonce = kDocumentedNonce;
  other_nonce[7] ^= 1;
  const Case refused[] = {
      {"wrong password", documented_answer(), kDocumentedNonce, "password"},
      {"another challenge (a replay)", documented_answer(), other_nonce, "Password"},
      {"domain in another case", other_domain, kDocumentedNonce, "Password"},
      {"blob changed on the way", changed_blob, kDocumentedNonce, "Password"},
      {"an NTLMv1 answer", ntlmv1, kDocumentedNonce, "Password"},
      {"no answer", empty, kDocumentedNonce, "Password"},
  };
  for (const Case& c : refused)
    EXPECT_FALSE(standin::tds::ntlmv2_answer_matches(c.answer, c.nonce, c.password)) << c.what;
}

// An AUTHENTICATE message as FreeTDS lays it out: the fixed part, then domain, user,
// workstation, LM and NT answers.
Bytes authenticate_message(const Bytes& nt_response) {
  const Bytes domain = utf16("POS"), user = utf16("admin"), host = utf16("TILL1");
  const Bytes lm(24, 0x11);
  Bytes out = cat({{'N', 'T', 'L', 'M', 'S', 'S', 'P', 0}, {3, 0, 0, 0}});
  std::uint32_t at = 64;
  auto field = [&](const Bytes& data, std::uint32_t offset) {
    out.push_back(static_cast<std::uint8_t>(data.size()));
    out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(data.size()));
    out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
  };
  const std::uint32_t data_at =
      at + static_cast<std::uint32_t>(domain.size() + user.size() + host.size());
  field(lm, data_at);
  field(nt_response, data_at + 24);
  field(domain, at);
  field(user, at + static_cast<std::uint32_t>(domain.size()));
  field(host, at + static_cast<std::uint32_t>(domain.size() + user.size()));
  field({}, data_at + 24 + static_cast<std::uint32_t>(nt_response.size()));
  out.insert(out.end(), {0x01, 0x82, 0x08, 0x00});  // flags: Unicode among them
  return cat({out, domain, user, host, lm, nt_response});
}

TEST(StandinNtlm, AuthenticateMessagesAreReadWithEveryOffsetChecked) {
  const Bytes nt = documented_answer().nt_response;
  auto read = standin::tds::parse_ntlm_authenticate(authenticate_message(nt));
  EXPECT_EQ(read.domain, "POS");
  EXPECT_EQ(read.user, "admin");
  EXPECT_EQ(read.workstation, "TILL1");
  EXPECT_EQ(read.lm_response, Bytes(24, 0x11));
  EXPECT_EQ(read.nt_response, nt);

  struct Case {
    const char* what;
    Bytes message;
  };
  const Bytes whole = authenticate_message(nt);
  Bytes beyond = whole;
  beyond[24] = 0xF0;  // the NT answer's offset points past the end
  beyond[25] = 0xFF;
  Bytes too_long = whole;
  too_long[20] = 0xFF;  // the NT answer's length runs past the end
  too_long[21] = 0xFF;
  Bytes negotiate = whole;
  negotiate[8] = 1;  // a NEGOTIATE where AUTHENTICATE belongs
  Bytes odd_user = whole;
  odd_user[36] = 9;  // half a UTF-16 character
  const Case broken[] = {
      {"empty", {}},
      {"cut in the fixed part", Bytes(whole.begin(), whole.begin() + 40)},
      {"not NTLM", cat({{'K', 'E', 'R', 'B', 'E', 'R', 'O', 'S'}, Bytes(60, 0)})},
      {"offset beyond the end", beyond},
      {"length beyond the end", too_long},
      {"another message type", negotiate},
      {"odd Unicode length", odd_user},
  };
  for (const Case& c : broken)
    EXPECT_THROW(standin::tds::parse_ntlm_authenticate(c.message), standin::tds::ProtocolError)
        << c.what;
}

}  // namespace
}  // namespace tdstest
