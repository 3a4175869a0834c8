#include "standin/server/ntlm_check.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <array>
#include <vector>

#include "standin/server/utf16.h"

namespace standin::tds {
namespace {

using Digest = std::array<std::uint8_t, 16>;

constexpr std::size_t kProofSize = 16;
// The smallest NTLMv2 blob: version bytes, reserved, timestamp, client nonce, reserved.
constexpr std::size_t kMinimumBlobSize = 28;

// MD4 lives in OpenSSL's legacy provider; a library context of our own keeps it from changing
// what the rest of the program gets. Freed at exit, before OpenSSL's own clean-up.
class Md4 {
 public:
  Md4() {
    context_ = OSSL_LIB_CTX_new();
    if (context_ != nullptr) provider_ = OSSL_PROVIDER_load(context_, "legacy");
    if (provider_ != nullptr) digest_ = EVP_MD_fetch(context_, "MD4", nullptr);
  }
  ~Md4() {
    EVP_MD_free(digest_);
    if (provider_ != nullptr) OSSL_PROVIDER_unload(provider_);
    OSSL_LIB_CTX_free(context_);
  }
  Md4(const Md4&) = delete;
  Md4& operator=(const Md4&) = delete;
  const EVP_MD* digest() const { return digest_; }

 private:
  OSSL_LIB_CTX* context_ = nullptr;
  OSSL_PROVIDER* provider_ = nullptr;
  EVP_MD* digest_ = nullptr;
};

const EVP_MD* md4() {
  static const Md4 md4;
  return md4.digest();
}

bool nt_hash(const std::string& password, Digest& out) {
  const EVP_MD* digest = md4();
  if (digest == nullptr) return false;
  std::vector<std::uint8_t> unicode = utf8_to_utf16le_bytes(password);
  unsigned int size = 0;
  return EVP_Digest(unicode.data(), unicode.size(), out.data(), &size, digest, nullptr) == 1 &&
         size == out.size();
}

bool hmac_md5(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data, Digest& out) {
  unsigned int size = 0;
  return HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), data.data(), data.size(),
              out.data(), &size) != nullptr &&
         size == out.size();
}

}  // namespace

std::string upper_ascii(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

bool ntlmv2_answer_matches(const NtlmAuthenticate& answer, const NtlmChallengeNonce& nonce,
                           const std::string& password) {
  const auto& response = answer.nt_response;
  if (response.size() < kProofSize + kMinimumBlobSize) return false;  // NTLMv1 or nothing
  if (response[kProofSize] != 1 || response[kProofSize + 1] != 1) return false;

  Digest password_hash, account_key, proof;
  std::vector<std::uint8_t> identity = utf8_to_utf16le_bytes(upper_ascii(answer.user));
  std::vector<std::uint8_t> domain = utf8_to_utf16le_bytes(answer.domain);
  identity.insert(identity.end(), domain.begin(), domain.end());
  if (!nt_hash(password, password_hash) || !hmac_md5(password_hash, identity, account_key))
    return false;

  std::vector<std::uint8_t> signed_part(nonce.begin(), nonce.end());
  signed_part.insert(signed_part.end(), response.begin() + kProofSize, response.end());
  if (!hmac_md5(account_key, signed_part, proof)) return false;
  return CRYPTO_memcmp(proof.data(), response.data(), kProofSize) == 0;
}

}  // namespace standin::tds
