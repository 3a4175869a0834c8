#include "standin/engine/password_policy.h"

#include "standin/engine/server_messages.h"
#include "standin/engine/server_state.h"
#include "standin/engine/text_util.h"

namespace standin::internal {

namespace {

// A domain's default "Minimum password length" (the Default Domain Policy's 7): shorter
// passwords fail that setting before complexity is looked at.
constexpr std::size_t kMinimumLength = 7;
// SQL Server's description of the complexity rule asks for eight characters at least.
constexpr std::size_t kComplexLength = 8;
// The account name counts only from three characters on ("Password must meet complexity
// requirements").
constexpr std::size_t kShortestCheckedName = 3;

// The character classes of the complexity rule: upper case, lower case, digits, other
// characters, and (Windows' fifth class) letters without case, such as Chinese ones, which
// the stand-in takes to be whatever is not ASCII.
int character_classes(std::string_view password) {
  bool upper = false, lower = false, digit = false, symbol = false, other = false;
  for (unsigned char c : password) {
    if (c >= 'A' && c <= 'Z') {
      upper = true;
    } else if (c >= 'a' && c <= 'z') {
      lower = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c < 0x80) {
      symbol = true;
    } else {
      other = true;
    }
  }
  return upper + lower + digit + symbol + other;
}

// Characters as Windows counts them (UTF-16 units would differ only beyond the BMP).
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

bool contains_name(std::string_view password, std::string_view login) {
  if (characters(login) < kShortestCheckedName) return false;
  return to_lower_ascii(std::string(password)).find(to_lower_ascii(std::string(login))) !=
         std::string::npos;
}

// SQL Server 2005 said "policy requirements"; from 2008 on the text names Windows.
std::string requirements(Release release) {
  return release == Release::v2005 ? "policy requirements" : "Windows policy requirements";
}

}  // namespace

std::optional<Message> password_policy_refusal(std::string_view password, std::string_view login,
                                               Release release) {
  const std::string head = "Password validation failed. The password does not meet " +
                           requirements(release) + " because it is ";
  std::size_t length = characters(password);
  if (length < kMinimumLength) return make_message(15116, 16, head + "too short.");
  if (length < kComplexLength || character_classes(password) < 3 || contains_name(password, login))
    return make_message(15118, 16, head + "not complex enough.");
  return std::nullopt;
}

void enforce_password_policy(const ServerState& server, std::string_view login,
                             std::string_view password) {
  if (!server.options.password_policy) return;
  if (auto refusal = password_policy_refusal(password, login, server.options.release))
    fail(*refusal);
}

}  // namespace standin::internal
