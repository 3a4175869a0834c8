// The window service on Qt Widgets: every declared window becomes a modal QDialog whose
// controls are child widgets named after the controls.
#pragma once

#include <QDialog>
#include <QWidget>
#include <map>
#include <memory>
#include <string_view>

#include "runtime/qt/qt_window.h"
#include "runtime/ui.h"
#include "runtime/window_units.h"

namespace rt {

class QtUi : public Ui {
 public:
  QtUi();
  ~QtUi() override;
  QtUi(const QtUi&) = delete;
  QtUi& operator=(const QtUi&) = delete;

  // The open dialog of a window (null when it is not open) and the widget of one of its
  // controls (null when the window is not open or has no such control).
  QDialog* dialog(const Window& window) const;
  QWidget* control(const Window& window, std::string_view name) const;
  // The mapping at the primary screen's current logical DPI.
  WindowUnits units() const;

  bool open_window(Window& window) override;
  void close_window(Window& window) override;

  void show_message(std::string_view title, std::string_view text) override;
  bool ask_yes_no(std::string_view title, std::string_view text) override;
  void set_pointer(Pointer pointer) override;
  int choose_folder(std::string_view title, std::string& folder) override;
  int choose_file(std::string_view title, std::string& path, std::string& name) override;

  bool query_screen(int& width, int& height) override;
  int to_window_units(int pixels, Axis axis) override;
  void keep_painting() override;
  void set_progress(Window& window, std::string_view control, int percent) override;

  void set_title(Window& window, std::string_view title) override;
  void set_size(Window& window, int width, int height) override;
  void move(Window& window, int x, int y) override;

  std::string text(const Window& window, std::string_view control) override;
  void set_text(Window& window, std::string_view control, std::string_view text) override;
  bool checked(const Window& window, std::string_view control) override;
  void set_checked(Window& window, std::string_view control, bool checked) override;
  bool enabled(const Window& window, std::string_view control) override;
  void set_enabled(Window& window, std::string_view control, bool enabled) override;
  void set_focus(Window& window, std::string_view control) override;

 private:
  QtWindow* shown(const Window& window) const;
  QtControl* find(const Window& window, std::string_view control) const;
  WindowDialog* open_dialog(const Window& window) const;

  // The busy pointer is not shown over dialogs, message boxes and choosers: the operator
  // answers them, as under a modal dialog on Windows. It comes back when they close, if the
  // logic is still busy.
  class NormalPointerWhileOpen {
   public:
    explicit NormalPointerWhileOpen(QtUi& ui);
    ~NormalPointerWhileOpen();
    NormalPointerWhileOpen(const NormalPointerWhileOpen&) = delete;
    NormalPointerWhileOpen& operator=(const NormalPointerWhileOpen&) = delete;

   private:
    QtUi& ui_;
  };
  // Shows the busy pointer exactly when the logic is busy and nothing it opened is waiting
  // for the operator.
  void show_pointer();

  // Windows that are open, or were and keep their last control values.
  std::map<const Window*, std::unique_ptr<QtWindow>> windows_;
  bool busy_ = false;        // as the logic last set it
  int pointer_lifts_ = 0;    // dialogs and boxes open that lift the busy pointer
  bool busy_shown_ = false;  // the busy pointer is on screen
};

}  // namespace rt
