// The property values of one open window's controls, held in memory by the backends that
// have no display: each opening starts from the window's declared values, and the window's
// radio buttons form one group, so choosing one clears the others.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "runtime/window_design.h"

namespace rt {

class ControlValues {
 public:
  struct Control {
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool radio = false;  // one of the window's radio buttons
  };

  ControlValues() = default;
  explicit ControlValues(const WindowDesign& design);

  // Null for a control the window does not have.
  Control* find(std::string_view name);

  // A control the window does not have reads as empty, unchecked and disabled; writing it
  // does nothing.
  std::string text(std::string_view name);
  void set_text(std::string_view name, std::string_view text);
  bool checked(std::string_view name);
  void set_checked(std::string_view name, bool checked);
  bool enabled(std::string_view name);
  void set_enabled(std::string_view name, bool enabled);

 private:
  std::map<std::string, Control, std::less<>> controls_;
};

}  // namespace rt
