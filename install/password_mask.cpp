#include "install/password_mask.h"

#include <algorithm>

#include "install/sql_text.h"

namespace install {

namespace {

// Letters, digits and "_" of ASCII make words; anything else, other scripts' letters among
// them, ends one, so a password next to Chinese text is still masked.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `form` at `at` in `text` is a whole word: no word character continues it on a side
// where the form itself begins or ends with one.
bool stands_alone(std::string_view text, std::size_t at, std::string_view form) {
  const std::size_t end = at + form.size();
  const bool open_before = at == 0 || !is_word_char(form.front()) || !is_word_char(text[at - 1]);
  const bool open_after =
      end == text.size() || !is_word_char(form.back()) || !is_word_char(text[end]);
  return open_before && open_after;
}

std::string masked(std::string_view text, std::string_view form) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(form); at != std::string_view::npos;
       at = text.find(form, at + 1)) {
    if (at < from || !stands_alone(text, at, form)) continue;
    out.append(text.substr(from, at - from));
    out.append(kMaskedPassword);
    from = at + form.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

PasswordMask::PasswordMask(const std::vector<std::string>& passwords) {
  for (const std::string& password : passwords) {
    if (password.empty()) continue;
    for (std::string form : {password, sql_quoted_content(password)}) {
      if (std::find(forms_.begin(), forms_.end(), form) == forms_.end())
        forms_.push_back(std::move(form));
    }
  }
  std::stable_sort(forms_.begin(), forms_.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

PasswordMask PasswordMask::of(const Entries& entries) {
  return PasswordMask({entries.admin_password, entries.app_password});
}

std::string PasswordMask::operator()(std::string_view text) const {
  std::string out(text);
  for (const std::string& form : forms_) out = masked(out, form);
  return out;
}

}  // namespace install
