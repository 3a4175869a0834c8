#include "cli/admin_password.h"

#include <iterator>

#include "cli/text_files.h"
#include "runtime/text_encoding.h"

namespace cli {
namespace {

std::string first_line(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

AdminPassword read_admin_password(const Options& options, const EnvironmentLookup& environment,
                                  std::istream& input) {
  AdminPassword result;
  if (options.password_file && *options.password_file == "-") {
    result.source = PasswordSource::standard_input;
    std::string bytes;
    std::getline(input, bytes);
    if (input.bad()) {
      result.error = "--password-file -: cannot read standard input";
      return result;
    }
    auto text = rt::decode_text_file(bytes);
    if (!text) {
      result.error = "--password-file -: the password is not UTF-8, UTF-16 or GB18030 text";
      return result;
    }
    result.password = first_line(*text);
  } else if (options.password_file) {
    result.source = PasswordSource::file;
    TextFile file = read_text_file(*options.password_file);
    if (!file.text) {
      // The value may be the password itself, given in place of its file.
      result.error = "--password-file: cannot read the file it names: " + file.error;
      return result;
    }
    result.password = first_line(*file.text);
  } else if (auto value = environment(kPasswordVariable)) {
    result.source = PasswordSource::environment;
    result.password = *value;
  }
  return result;
}

}  // namespace cli
