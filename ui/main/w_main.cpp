#include "ui/main/w_main.h"

#include "runtime/strings.h"
#include "ui/main/w_main_design.h"

namespace ui {

WMain::WMain(app::Globals& globals, rt::Services services)
    : rt::Window(w_main_design()), globals_(globals), services_(services) {}

void WMain::open() {
  services_.ui.set_title(*this, globals_.gs_appname);
  services_.ui.set_size(*this, kWMainNarrowWidth, design().height);
  wf_init();
}

void WMain::clicked(std::string_view control) {
  if (control == "cb_1") {
    wf_installdb();
  } else if (control == "cb_2") {
    services_.ui.close_window(*this);
  } else if (control == "cb_3") {
    cb_3_clicked();
  } else if (control == "cb_selectfile") {
    cb_selectfile_clicked();
  }
}

// The folder for the new database's files; a cancelled or blank choice changes nothing.
void WMain::cb_3_clicked() {
  std::string folder;
  services_.ui.choose_folder("Select Database File", folder);
  if (rt::trim_text(folder).empty()) return;
  set_text("sle_sqldbpath", folder);
  services_.ui.set_enabled(*this, "cb_1", true);
}

// The template backup; a cancelled or blank choice changes nothing.
void WMain::cb_selectfile_clicked() {
  std::string path, name;
  services_.ui.choose_file("Select Database File", path, name);
  if (rt::trim_text(path).empty()) return;
  set_text("sle_sourcedb", path);
  services_.ui.set_enabled(*this, "cb_1", true);
}

void WMain::announce(std::string_view text) {
  set_status(text);
  log(this->text("st_info"));
}

void WMain::log(std::string_view text) {
  std::string log_text = this->text("mle_1");
  log_text += text;
  log_text += "\r\n";
  set_text("mle_1", log_text);
}

void WMain::set_status(std::string_view text) { set_text("st_info", text); }

std::string WMain::text(std::string_view control) const {
  return services_.ui.text(*this, control);
}

void WMain::set_text(std::string_view control, std::string_view text) {
  services_.ui.set_text(*this, control, text);
}

}  // namespace ui
