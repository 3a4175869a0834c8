// Acting as the operator on windows shown by the Qt window service, for tests.
//
// open_window(), show_message() and the choosers block in a modal event loop until the
// operator closes what they show, so a test cannot act between the call and its return.
// Instead it writes down what the operator does as a Script, starts it, and then makes the
// blocking call; the script's steps run from timers inside the modal loops:
//
//   qt_operator::Script op;
//   qt_operator::ShownMessage seen;
//   op.wait_for_window("w_main")
//       .type("sle_sa", "sa")
//       .click("cb_1")                         // the handler shows a message box ...
//       .dismiss_message(&seen)                // ... which is read and answered with Enter
//       .press(Qt::Key_E, Qt::AltModifier);    // Alt+E: the exit button closes the window
//   op.start();
//   ui.open_window(window);                    // returns once the script has closed it
//   EXPECT_TRUE(op.succeeded()) << op.failure().toStdString();
//
// Steps run one after the other. Each waits until it can act: the window, message box or
// chooser it needs is the active modal widget, shown and active (and, for control steps,
// holds the named control). A step that cannot act within the script's timeout fails the
// script: the failure names the step and what was shown instead, and every modal window is
// then closed (as by the close box) so that the blocking call returns and the
// test never hangs. Windows still open some time after the last step are closed the same
// way, and counted as a failure.
//
// A step's action may itself block in a nested modal loop (a click whose handler opens a
// dialog); the following steps run inside that loop. Timers also fire while the window logic
// calls keep_painting() during a long operation, so a step on a window that is already shown
// may act in the middle of it; to act after the operation, first wait for what it shows at
// its end (a message box: dismiss_message).
//
// The free functions act at once on whatever is shown now; they are what the steps use and
// serve inside call() steps or where nothing blocks. All must run on the UI thread.
//
// Build: link the library qt_test_support; qt_test_main gives a GoogleTest main() that
// creates the QApplication (drawing off screen unless QT_QPA_PLATFORM says otherwise).
#pragma once

#include <QKeySequence>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace qt_operator {

// How long a step may wait for what it needs before the script fails.
inline constexpr std::chrono::milliseconds default_timeout = std::chrono::seconds(10);

struct ShownMessage {
  QString title;
  QString text;
};

// The widget that takes the operator's input now: the top modal widget, else the active
// window; null when nothing is shown.
QWidget* active_window();
// A control (by object name: the control's name) of the active window, or null.
QWidget* find_control(const QString& name);

// Processes events until the active modal widget is the window named `name` (its object
// name is the window's name), shown and active; null on timeout.
QWidget* wait_for_window(const QString& name, std::chrono::milliseconds timeout = default_timeout);
// Processes events until a message box is the active modal widget; null on timeout.
QMessageBox* wait_for_message_box(std::chrono::milliseconds timeout = default_timeout);

// A left click in the middle of the control. False when the control is not there.
bool click(const QString& control);
// Puts the focus into the field and types the text key by key after what it holds (any
// characters: those without a key of their own arrive as an input method would send them).
bool type(const QString& control, const QString& text);
// Presses and releases a key combination in the active window, where its focus is.
bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The title and text of the message box shown now.
std::optional<ShownMessage> read_message();
// Reads the message box shown now and dismisses it with the Enter key.
std::optional<ShownMessage> dismiss_message();
// Answers the folder or file chooser shown now with a path, or cancels it (Escape).
bool choose_path(const QString& path);
bool cancel_chooser();
// The close box (or Alt+F4) of the active window.
bool close_active_window();

class Script {
 public:
  explicit Script(std::chrono::milliseconds timeout = default_timeout);
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  Script& wait_for_window(const QString& name);
  Script& click(const QString& control);
  Script& type(const QString& control, const QString& text);
  Script& press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Waits for a message box, stores its title and text in `seen` (when given), presses Enter.
  Script& dismiss_message(ShownMessage* seen = nullptr);
  // Waits for a message box, stores what it shows, and clicks its `button` (Yes, No ...).
  Script& click_message_button(QMessageBox::StandardButton button, ShownMessage* seen = nullptr);
  // Waits for a folder or file chooser and answers it.
  Script& choose_path(const QString& path);
  Script& cancel_chooser();
  Script& close_window();
  // Any code, run when a window is shown and active (e.g. checks of what it shows).
  Script& call(std::function<void()> step, const QString& what = QStringLiteral("call"));

  // Starts running the steps from timers; make the blocking call right after.
  void start();
  // Processes events until every step has run or the script failed, within the timeout of
  // one step per remaining step. For scripts whose steps do not wait on a blocking call.
  bool wait_until_done();

  bool done() const { return steps_.empty(); }
  bool succeeded() const { return done() && failure_.isEmpty(); }
  QString failure() const { return failure_; }

 private:
  struct Step {
    QString what;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  Script& add(QString what, std::function<bool()> ready, std::function<void()> act);
  void schedule();
  void poll();
  void fail(const QString& why);
  void close_everything();

  std::chrono::milliseconds timeout_;
  std::deque<Step> steps_;
  QObject timers_;  // owns the pending timers: none fires after the script is gone
  std::chrono::steady_clock::time_point waiting_since_;
  QString failure_;
  bool closing_everything_ = false;
  int close_attempts_ = 0;
};

}  // namespace qt_operator
