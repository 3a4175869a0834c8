#include "runtime/qt/window_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <utility>

namespace rt {

WindowDialog::WindowDialog(std::function<void()> close_query, QWidget* parent)
    : QDialog(parent), close_query_(std::move(close_query)) {}

void WindowDialog::close_window() {
  if (closing_) return;
  closing_ = true;
  close_query_();
  done(QDialog::Rejected);
}

void WindowDialog::closeEvent(QCloseEvent* event) {
  if (depth_ > 0) {
    event->ignore();
    return;
  }
  close_window();
  event->accept();
}

void WindowDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog would take Escape for a cancel button and close the window.
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void WindowDialog::reject() {
  if (depth_ == 0) close_window();
}

}  // namespace rt
