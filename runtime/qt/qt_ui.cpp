#include "runtime/qt/qt_ui.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <optional>

#include "runtime/qt/app_icon.h"
#include "runtime/qt/qt_progress.h"
#include "runtime/qt/x11_title.h"

namespace rt {

namespace {

QString qt_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The window the operator is working in: new dialogs and message boxes open over it.
QWidget* current_window() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// Gives the keyboard back to the window under a modal box or dialog once it has closed; not
// every window system does that by itself.
class ReactivateWhenDone {
 public:
  ReactivateWhenDone() : window_(current_window()) {}
  ~ReactivateWhenDone() {
    if (window_ != nullptr && window_->isVisible()) window_->activateWindow();
  }
  ReactivateWhenDone(const ReactivateWhenDone&) = delete;
  ReactivateWhenDone& operator=(const ReactivateWhenDone&) = delete;

 private:
  QPointer<QWidget> window_;
};

}  // namespace

QtUi::QtUi() = default;

QtUi::~QtUi() {
  if (busy_shown_) QGuiApplication::restoreOverrideCursor();
}

QtUi::NormalPointerWhileOpen::NormalPointerWhileOpen(QtUi& ui) : ui_(ui) {
  ++ui_.pointer_lifts_;
  ui_.show_pointer();
}

QtUi::NormalPointerWhileOpen::~NormalPointerWhileOpen() {
  --ui_.pointer_lifts_;
  ui_.show_pointer();
}

void QtUi::show_pointer() {
  const bool show_busy = busy_ && pointer_lifts_ == 0;
  if (show_busy == busy_shown_) return;
  busy_shown_ = show_busy;
  if (show_busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

WindowUnits QtUi::units() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()};
}

QtWindow* QtUi::shown(const Window& window) const {
  auto it = windows_.find(&window);
  return it == windows_.end() ? nullptr : it->second.get();
}

QtControl* QtUi::find(const Window& window, std::string_view control) const {
  QtWindow* s = shown(window);
  return s == nullptr ? nullptr : s->find(control);
}

WindowDialog* QtUi::open_dialog(const Window& window) const {
  QtWindow* s = shown(window);
  return s == nullptr ? nullptr : s->dialog.get();
}

QDialog* QtUi::dialog(const Window& window) const { return open_dialog(window); }

QWidget* QtUi::control(const Window& window, std::string_view name) const {
  const QtControl* c = find(window, name);
  return c == nullptr ? nullptr : c->widget();
}

bool QtUi::open_window(Window& window) {
  if (QApplication::instance() == nullptr || open_dialog(window) != nullptr) return false;
  ReactivateWhenDone opener;
  auto& slot = windows_[&window];
  slot = std::make_unique<QtWindow>(build_window(window, units(), current_window()));
  QtWindow& shown = *slot;  // stays put while nested windows come and go

  window.open();
  WindowDialog& dialog = *shown.dialog;
  if (!shown.moved) centre_on_screen(dialog);  // at the size the open step left it
  keep_empty_title_empty(dialog);
  if (!dialog.closing()) {
    // A dialog over another window waits for the operator: no busy pointer over it.
    std::optional<NormalPointerWhileOpen> pointer;
    if (dialog.parentWidget() != nullptr) pointer.emplace(*this);
    dialog.exec();
  }

  for (QtControl& c : shown.controls) c.release_widget();
  shown.dialog.reset();
  return true;
}

void QtUi::close_window(Window& window) {
  if (WindowDialog* dialog = open_dialog(window)) dialog->close_window();
}

void QtUi::show_message(std::string_view title, std::string_view text) {
  ReactivateWhenDone opener;
  QMessageBox box(QMessageBox::NoIcon, qt_text(title), display_text(text), QMessageBox::Ok,
                  current_window());
  box.setTextFormat(Qt::PlainText);
  box.setWindowIcon(application_icon());
  keep_empty_title_empty(box);
  NormalPointerWhileOpen pointer(*this);
  box.exec();
}

// No is the default button: a change to the server is never made by a stray Enter.
bool QtUi::ask_yes_no(std::string_view title, std::string_view text) {
  ReactivateWhenDone opener;
  QMessageBox box(QMessageBox::Question, qt_text(title), display_text(text),
                  QMessageBox::Yes | QMessageBox::No, current_window());
  box.setDefaultButton(QMessageBox::No);
  box.setTextFormat(Qt::PlainText);
  box.setWindowIcon(application_icon());
  keep_empty_title_empty(box);
  NormalPointerWhileOpen pointer(*this);
  return box.exec() == QMessageBox::Yes;
}

void QtUi::set_pointer(Pointer pointer) {
  busy_ = pointer == Pointer::Busy;
  show_pointer();
}

int QtUi::choose_folder(std::string_view title, std::string& folder) {
  ReactivateWhenDone opener;
  NormalPointerWhileOpen pointer(*this);
  const QString chosen = QFileDialog::getExistingDirectory(current_window(), qt_text(title));
  folder = QDir::toNativeSeparators(chosen).toStdString();
  return chosen.isEmpty() ? 0 : 1;
}

int QtUi::choose_file(std::string_view title, std::string& path, std::string& name) {
  ReactivateWhenDone opener;
  NormalPointerWhileOpen pointer(*this);
  const QString chosen = QFileDialog::getOpenFileName(current_window(), qt_text(title));
  path = QDir::toNativeSeparators(chosen).toStdString();
  name = chosen.isEmpty() ? std::string() : QFileInfo(chosen).fileName().toStdString();
  return chosen.isEmpty() ? 0 : 1;
}

bool QtUi::query_screen(int& width, int& height) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return false;
  width = screen->size().width();
  height = screen->size().height();
  return true;
}

int QtUi::to_window_units(int pixels, Axis axis) {
  const WindowUnits u = units();
  return axis == Axis::Horizontal ? u.x_units(pixels) : u.y_units(pixels);
}

void QtUi::keep_painting() {
  WindowDialog::OperationInProgress operation;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtUi::set_progress(Window& window, std::string_view control, int percent) {
  if (QtControl* c = find(window, control)) show_progress(c->widget(), percent);
}

void QtUi::set_title(Window& window, std::string_view title) {
  if (WindowDialog* dialog = open_dialog(window)) {
    dialog->setWindowTitle(qt_text(title));
    if (dialog->isVisible()) keep_empty_title_empty(*dialog);  // else when it is shown
  }
}

void QtUi::set_size(Window& window, int width, int height) {
  if (WindowDialog* dialog = open_dialog(window)) {
    const WindowUnits u = units();
    dialog->setFixedSize(u.x_pixels(width), u.y_pixels(height));
  }
}

void QtUi::move(Window& window, int x, int y) {
  if (WindowDialog* dialog = open_dialog(window)) {
    const WindowUnits u = units();
    dialog->move(u.x_pixels(x), u.y_pixels(y));
    shown(window)->moved = true;
  }
}

std::string QtUi::text(const Window& window, std::string_view control) {
  const QtControl* c = find(window, control);
  return c == nullptr ? std::string() : c->text();
}

void QtUi::set_text(Window& window, std::string_view control, std::string_view text) {
  if (QtControl* c = find(window, control)) c->set_text(text);
}

bool QtUi::checked(const Window& window, std::string_view control) {
  const QtControl* c = find(window, control);
  return c != nullptr && c->checked();
}

void QtUi::set_checked(Window& window, std::string_view control, bool checked) {
  if (QtControl* c = find(window, control)) c->set_checked(checked);
}

bool QtUi::enabled(const Window& window, std::string_view control) {
  const QtControl* c = find(window, control);
  return c != nullptr && c->enabled();
}

void QtUi::set_enabled(Window& window, std::string_view control, bool enabled) {
  if (QtControl* c = find(window, control)) c->set_enabled(enabled);
}

void QtUi::set_focus(Window& window, std::string_view control) {
  if (const QtControl* c = find(window, control); c != nullptr && c->widget() != nullptr)
    c->widget()->setFocus(Qt::OtherFocusReason);
}

}  // namespace rt
