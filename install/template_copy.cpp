// The template's copy at the fixed path the server restores it from.
#include "install/installation.h"

namespace install {

bool Installation::copy_template(const std::string& to) {
  return platform_.copy_file(entries_.template_file, to, false);
}

void Installation::remove_file(const std::string& path) {
  if (!platform_.file_exists(path)) return;
  platform_.set_file_attributes(path, 0);
  platform_.delete_file(path);
}

}  // namespace install
