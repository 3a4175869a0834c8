// Passwords kept out of everything an installation shows or writes. Each occurrence of a
// password that stands as a whole word (not inside a longer word: "sa" in "sysadmin" stays)
// becomes "******", as typed and as it stands between a statement's quotes ("it''s"). The
// rest of the line stays, so a log still says what happened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "install/entries.h"

namespace install {

inline constexpr std::string_view kMaskedPassword = "******";

class PasswordMask {
 public:
  PasswordMask() = default;
  explicit PasswordMask(const std::vector<std::string>& passwords);
  // The administrator's and the application's.
  static PasswordMask of(const Entries& entries);

  std::string operator()(std::string_view text) const;

 private:
  std::vector<std::string> forms_;  // longest first, so a longer one is masked whole
};

}  // namespace install
