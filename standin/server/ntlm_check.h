// Checks a client's NTLM answer against the account's password, as a Windows domain controller
// does: NTLMv2 only (NTLMv1 and LM answers are refused, as with Windows' "Send NTLMv2 response
// only. Refuse LM & NTLM" policy).
#pragma once

#include <string>

#include "standin/server/ntlm_messages.h"

namespace standin::tds {

bool ntlmv2_answer_matches(const NtlmAuthenticate& answer, const NtlmChallengeNonce& nonce,
                           const std::string& password);

// Windows compares account names without regard to case; NTLMv2 hashes the name upper-cased.
std::string upper_ascii(std::string name);

}  // namespace standin::tds
