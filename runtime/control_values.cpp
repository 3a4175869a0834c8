#include "runtime/control_values.h"

namespace rt {

ControlValues::ControlValues(const WindowDesign& design) {
  for (const ControlDesign& c : design.controls)
    controls_[c.name] = Control{c.text, c.checked, c.enabled, c.kind == ControlKind::RadioButton};
}

ControlValues::Control* ControlValues::find(std::string_view name) {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

std::string ControlValues::text(std::string_view name) {
  const Control* c = find(name);
  return c != nullptr ? c->text : std::string();
}

void ControlValues::set_text(std::string_view name, std::string_view text) {
  if (Control* c = find(name)) c->text = text;
}

bool ControlValues::checked(std::string_view name) {
  const Control* c = find(name);
  return c != nullptr && c->checked;
}

void ControlValues::set_checked(std::string_view name, bool checked) {
  Control* c = find(name);
  if (c == nullptr) return;
  if (c->radio && checked) {
    for (auto& [other_name, other] : controls_)
      if (other.radio) other.checked = false;
  }
  c->checked = checked;
}

bool ControlValues::enabled(std::string_view name) {
  const Control* c = find(name);
  return c != nullptr && c->enabled;
}

void ControlValues::set_enabled(std::string_view name, bool enabled) {
  if (Control* c = find(name)) c->enabled = enabled;
}

}  // namespace rt
