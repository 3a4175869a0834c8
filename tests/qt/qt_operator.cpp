#include "qt_operator.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <utility>

namespace qt_operator {

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(10);
constexpr int most_close_attempts = 200;

bool shown_and_active(const QWidget* w) {
  return w != nullptr && w->isVisible() && w->isActiveWindow();
}

template <typename T>
T* active_modal_of_kind() {
  auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
  return shown_and_active(w) ? w : nullptr;
}

QString describe(const QWidget* w) {
  if (w == nullptr) return QStringLiteral("nothing");
  return QStringLiteral("%1 \"%2\" titled \"%3\"")
      .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->windowTitle());
}

bool window_is(const QString& name) {
  const QWidget* w = active_window();
  return shown_and_active(w) && w->objectName() == name;
}

bool control_ready(const QString& name) {
  return shown_and_active(active_window()) && find_control(name) != nullptr;
}

}  // namespace

QWidget* active_window() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

QWidget* find_control(const QString& name) {
  QWidget* window = active_window();
  return window == nullptr ? nullptr : window->findChild<QWidget*>(name);
}

QWidget* wait_for_window(const QString& name, std::chrono::milliseconds timeout) {
  if (!QTest::qWaitFor([&] { return window_is(name); }, static_cast<int>(timeout.count())))
    return nullptr;
  return active_window();
}

QMessageBox* wait_for_message_box(std::chrono::milliseconds timeout) {
  if (!QTest::qWaitFor([] { return active_modal_of_kind<QMessageBox>() != nullptr; },
                       static_cast<int>(timeout.count())))
    return nullptr;
  return active_modal_of_kind<QMessageBox>();
}

bool click(const QString& control) {
  QWidget* w = find_control(control);
  if (w == nullptr) return false;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  return true;
}

bool type(const QString& control, const QString& text) {
  QWidget* w = find_control(control);
  if (w == nullptr) return false;
  w->setFocus(Qt::MouseFocusReason);
  if (auto* line = qobject_cast<QLineEdit*>(w)) line->end(false);
  if (auto* lines = qobject_cast<QPlainTextEdit*>(w)) lines->moveCursor(QTextCursor::End);
  // QTest::keyClicks only knows Latin-1; other characters (Chinese) arrive as key events
  // carrying their text, as an input method would deliver them.
  for (const char32_t ch : text.toUcs4()) {
    if (ch == '\n' || ch == '\r')
      QTest::keyClick(w, Qt::Key_Return);
    else if (ch == '\t')
      QTest::keyClick(w, Qt::Key_Tab);
    else if (ch >= 0x20 && ch < 0x7f)
      QTest::keyClick(w, static_cast<char>(ch));
    else
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString::fromUcs4(&ch, 1),
                          Qt::NoModifier);
  }
  return true;
}

bool press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* window = active_window();
  if (window == nullptr) return false;
  QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
  QTest::keyClick(target, key, modifiers);
  return true;
}

std::optional<ShownMessage> read_message() {
  const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return std::nullopt;
  return ShownMessage{box->windowTitle(), box->text()};
}

std::optional<ShownMessage> dismiss_message() {
  auto seen = read_message();
  if (seen) press(Qt::Key_Return);
  return seen;
}

bool choose_path(const QString& path) {
  auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  if (chooser == nullptr) return false;
  // Typed into the name field and confirmed, as the operator would.
  auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name == nullptr) return false;
  name->setText(path);
  QTest::keyClick(name, Qt::Key_Return);
  return true;
}

bool cancel_chooser() {
  auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  if (chooser == nullptr) return false;
  QTest::keyClick(chooser, Qt::Key_Escape);
  return true;
}

bool close_active_window() {
  QWidget* window = active_window();
  if (window == nullptr) return false;
  window->close();
  return true;
}

Script::Script(std::chrono::milliseconds timeout) : timeout_(timeout) {}

Script::~Script() = default;

Script& Script::add(QString what, std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back(Step{std::move(what), std::move(ready), std::move(act)});
  return *this;
}

Script& Script::wait_for_window(const QString& name) {
  return add(
      "wait for window " + name, [name] { return window_is(name); }, [] {});
}

Script& Script::click(const QString& control) {
  return add(
      "click " + control, [control] { return control_ready(control); },
      [control] { qt_operator::click(control); });
}

Script& Script::type(const QString& control, const QString& text) {
  return add(
      "type \"" + text + "\" into " + control, [control] { return control_ready(control); },
      [control, text] { qt_operator::type(control, text); });
}

Script& Script::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  const QString keys = QKeySequence(QKeyCombination(modifiers, key)).toString();
  return add(
      "press " + keys, [] { return shown_and_active(active_window()); },
      [key, modifiers] { qt_operator::press(key, modifiers); });
}

Script& Script::dismiss_message(ShownMessage* seen) {
  return add(
      "dismiss a message box", [] { return active_modal_of_kind<QMessageBox>() != nullptr; },
      [seen] {
        auto shown = qt_operator::dismiss_message();
        if (seen != nullptr && shown) *seen = *shown;
      });
}

Script& Script::click_message_button(QMessageBox::StandardButton button, ShownMessage* seen) {
  return add(
      "click a message box's button", [] { return active_modal_of_kind<QMessageBox>() != nullptr; },
      [button, seen] {
        auto shown = read_message();
        if (seen != nullptr && shown) *seen = *shown;
        QAbstractButton* pressed = active_modal_of_kind<QMessageBox>()->button(button);
        if (pressed != nullptr) QTest::mouseClick(pressed, Qt::LeftButton);
      });
}

Script& Script::choose_path(const QString& path) {
  return add(
      "choose " + path, [] { return active_modal_of_kind<QFileDialog>() != nullptr; },
      [path] { qt_operator::choose_path(path); });
}

Script& Script::cancel_chooser() {
  return add(
      "cancel the chooser", [] { return active_modal_of_kind<QFileDialog>() != nullptr; },
      [] { qt_operator::cancel_chooser(); });
}

Script& Script::close_window() {
  return add(
      "close the window", [] { return shown_and_active(active_window()); },
      [] { close_active_window(); });
}

Script& Script::call(std::function<void()> step, const QString& what) {
  return add(
      what, [] { return shown_and_active(active_window()); }, std::move(step));
}

void Script::start() {
  waiting_since_ = std::chrono::steady_clock::now();
  schedule();
}

bool Script::wait_until_done() {
  const auto limit = timeout_ * static_cast<int>(steps_.size() + 1);
  return QTest::qWaitFor([this] { return done(); }, static_cast<int>(limit.count())) && succeeded();
}

void Script::schedule() {
  QTimer::singleShot(poll_interval, &timers_, [this] { poll(); });
}

void Script::poll() {
  if (closing_everything_) {
    close_everything();
    return;
  }
  const bool waited_too_long = std::chrono::steady_clock::now() - waiting_since_ > timeout_;
  if (steps_.empty()) {
    // After the last step: every window should close soon.
    if (QApplication::activeModalWidget() == nullptr) return;
    if (waited_too_long) {
      fail("still open after the last step: " + describe(QApplication::activeModalWidget()));
      return;
    }
    schedule();
    return;
  }
  if (!steps_.front().ready()) {
    if (waited_too_long)
      fail(QStringLiteral("step \"%1\" timed out; shown: %2")
               .arg(steps_.front().what, describe(active_window())));
    else
      schedule();
    return;
  }
  Step step = std::move(steps_.front());
  steps_.pop_front();
  waiting_since_ = std::chrono::steady_clock::now();
  schedule();  // first: the action may block in a nested modal loop
  step.act();
}

void Script::fail(const QString& why) {
  if (failure_.isEmpty()) failure_ = why;
  steps_.clear();
  closing_everything_ = true;
  schedule();
}

void Script::close_everything() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || ++close_attempts_ > most_close_attempts) return;
  schedule();  // first: closing may run logic that opens another box
  if (auto* dialog = qobject_cast<QDialog*>(modal))
    dialog->reject();
  else
    modal->close();
}

}  // namespace qt_operator
