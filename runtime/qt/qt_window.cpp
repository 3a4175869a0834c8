#include "runtime/qt/qt_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>
#include <optional>
#include <utility>

#include "runtime/qt/app_icon.h"
#include "runtime/qt/qt_colours.h"
#include "runtime/tab_order.h"

namespace rt {

namespace {

Qt::WindowFlags window_flags(const WindowDesign& design) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
  if (!design.title_bar && !design.border) return flags | Qt::FramelessWindowHint;
  // Only the decorations asked for: never a minimise or maximise box.
  flags |= Qt::CustomizeWindowHint;
  if (design.title_bar) flags |= Qt::WindowTitleHint;
  if (design.control_menu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  return flags;
}

// A label's text keeps clear of controls that lie over a whole end of its box (an entry field
// over the end of its label), so that no character of it is hidden.
void keep_label_texts_clear(const std::vector<QtControl>& controls) {
  for (auto label = controls.begin(); label != controls.end(); ++label) {
    auto* shown = qobject_cast<QLabel*>(label->widget());
    if (shown == nullptr) continue;
    const QRect box = shown->geometry();
    int left = 0, right = 0;
    for (auto upper = controls.begin(); upper != label; ++upper) {  // created earlier: on top
      if (upper->widget()->isHidden()) continue;
      const QRect cover = box & upper->widget()->geometry();
      if (cover.isEmpty() || cover.height() < box.height()) continue;
      if (cover.right() == box.right())
        right = std::max(right, cover.width());
      else if (cover.left() == box.left())
        left = std::max(left, cover.width());
    }
    if ((left == 0 && right == 0) || left + right >= box.width()) continue;
    // A label's frame lives in its contents margins too: add to them.
    const QMargins m = shown->contentsMargins();
    shown->setContentsMargins(m.left() + left, m.top(), m.right() + right, m.bottom());
  }
}

// The Tab chain of the shared rule (runtime/tab_order.h). The radio group's buttons are
// chained in reading order; only the checked one takes Tab (keep_checked_radio_in_tab_chain).
void set_tab_order(const std::vector<TabStop>& stops, const std::vector<QtControl>& controls) {
  QWidget* previous = nullptr;
  QWidget* first = nullptr;
  for (const TabStop& stop : stops) {
    for (std::size_t index : stop.controls) {
      QWidget* widget = controls[index].widget();
      if (previous != nullptr) QWidget::setTabOrder(previous, widget);
      previous = widget;
      if (first == nullptr && (widget->focusPolicy() & Qt::TabFocus) != 0) first = widget;
    }
  }
  if (first != nullptr) first->setFocus(Qt::TabFocusReason);
}

// Of the radio buttons in the Tab order only the checked one takes Tab, whichever it is.
void keep_checked_radio_in_tab_chain(QButtonGroup& radios, bool in_tab_order) {
  auto update = [&radios, in_tab_order] {
    for (QAbstractButton* b : radios.buttons())
      b->setFocusPolicy(in_tab_order && b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
  };
  update();
  QObject::connect(&radios, &QButtonGroup::buttonToggled, &radios, update);
}

}  // namespace

QtControl* QtWindow::find(std::string_view name) {
  auto it = std::find_if(controls.begin(), controls.end(),
                         [&](const QtControl& c) { return c.design().name == name; });
  return it == controls.end() ? nullptr : &*it;
}

QtWindow build_window(Window& window, const WindowUnits& units, QWidget* parent) {
  const WindowDesign& design = window.design();
  const QPalette system = QApplication::palette();

  QtWindow shown;
  shown.dialog = std::make_unique<WindowDialog>([&window] { window.close_query(); }, parent);
  WindowDialog& dialog = *shown.dialog;
  dialog.setObjectName(QString::fromStdString(design.name));
  dialog.setWindowFlags(window_flags(design));
  dialog.setWindowTitle(QString::fromStdString(design.title));
  dialog.setWindowIcon(application_icon());
  dialog.setFixedSize(units.x_pixels(design.width), units.y_pixels(design.height));
  QPalette background = system;
  background.setColor(QPalette::Window, qt_colour(design.background, system));
  dialog.setPalette(background);
  dialog.setAutoFillBackground(true);

  // All radio buttons of a window are one group: choosing one clears the others.
  auto* radios = new QButtonGroup(&dialog);
  radios->setExclusive(true);
  shown.controls.reserve(design.controls.size());
  for (const ControlDesign& c : design.controls) {
    const QtControl& control = shown.controls.emplace_back(c, units, system, &dialog);
    if (c.kind == ControlKind::RadioButton)
      radios->addButton(static_cast<QRadioButton*>(control.widget()));
    if (c.kind == ControlKind::CommandButton) {
      QObject::connect(static_cast<QPushButton*>(control.widget()), &QPushButton::clicked,
                       [&window, name = c.name] { window.clicked(name); });
    }
  }
  if (!radios->buttons().isEmpty() && radios->checkedButton() == nullptr)
    radios->buttons().front()->setChecked(true);
  const std::vector<TabStop> stops = tab_stops(design);
  keep_checked_radio_in_tab_chain(
      *radios, std::any_of(stops.begin(), stops.end(), [](auto& s) { return s.radio_group; }));

  keep_label_texts_clear(shown.controls);
  for (auto it = shown.controls.rbegin(); it != shown.controls.rend(); ++it)
    it->widget()->raise();  // the last raised, the first created, ends on top
  set_tab_order(stops, shown.controls);
  return shown;
}

void centre_on_screen(QWidget& dialog) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

}  // namespace rt
