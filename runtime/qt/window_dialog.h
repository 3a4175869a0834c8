// The top-level widget of every declared window: a modal dialog whose every way of closing
// (the close box, Alt+F4, or the window logic) runs the window's close query once. Escape
// closes nothing: no declared window has a cancel button, and only its own buttons and the
// close box end it.
#pragma once

#include <QDialog>
#include <functional>

namespace rt {

class WindowDialog : public QDialog {
 public:
  WindowDialog(std::function<void()> close_query, QWidget* parent);

  // Runs the close query, then ends exec(). A second request while closing does nothing.
  void close_window();
  bool closing() const { return closing_; }

  // While one exists, a long operation is running on the window thread and only lets the
  // windows repaint: a close request (the close box, Alt+F4) is refused, so no window goes
  // away under the operation. The window logic may still close its own windows.
  class OperationInProgress {
   public:
    OperationInProgress() { ++depth_; }
    ~OperationInProgress() { --depth_; }
    OperationInProgress(const OperationInProgress&) = delete;
    OperationInProgress& operator=(const OperationInProgress&) = delete;
  };

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  std::function<void()> close_query_;
  bool closing_ = false;
  static inline int depth_ = 0;
};

}  // namespace rt
