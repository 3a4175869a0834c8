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

bool encloses(const ControlDesign& box, const ControlDesign& c) {
  return box.x <= c.x && c.x + c.width <= box.x + box.width && box.y <= c.y &&
         c.y + c.height <= box.y + box.height;
}

// One stop of the Tab key: a control, or the window's radio buttons, which the Tab key
// visits as one: it stops on the checked button only (see keep_checked_radio_in_tab_chain).
struct TabStop {
  int tab_order;
  std::size_t creation;  // ties go in creation order
  std::vector<QWidget*> widgets;
};

// The radio group stands in the Tab order where the group box around it stands; without
// such a box, at the lowest tab value among its buttons; with neither, it is reached only
// by clicking. Its buttons follow in reading order, the order the arrow keys use.
std::optional<TabStop> radio_group_stop(const std::vector<QtControl>& controls) {
  std::vector<const QtControl*> radios;
  for (const QtControl& c : controls)
    if (c.design().kind == ControlKind::RadioButton) radios.push_back(&c);
  if (radios.empty()) return std::nullopt;

  std::optional<TabStop> stop;
  for (std::size_t i = 0; i < controls.size() && !stop; ++i) {
    const ControlDesign& box = controls[i].design();
    if (box.kind != ControlKind::GroupBox || box.tab_order <= 0) continue;
    if (std::all_of(radios.begin(), radios.end(),
                    [&](const QtControl* r) { return encloses(box, r->design()); }))
      stop = TabStop{box.tab_order, i, {}};
  }
  for (std::size_t i = 0; i < controls.size() && !stop; ++i) {
    const ControlDesign& c = controls[i].design();
    if (c.kind == ControlKind::RadioButton && c.tab_order > 0 &&
        (!stop || c.tab_order < stop->tab_order))
      stop = TabStop{c.tab_order, i, {}};
  }
  if (!stop) return std::nullopt;
  std::stable_sort(radios.begin(), radios.end(), [](const QtControl* a, const QtControl* b) {
    return std::pair(a->design().y, a->design().x) < std::pair(b->design().y, b->design().x);
  });
  for (const QtControl* r : radios) stop->widgets.push_back(r->widget());
  return stop;
}

void set_tab_order(const std::vector<QtControl>& controls) {
  std::vector<TabStop> stops;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const QtControl& c = controls[i];
    if (c.design().kind != ControlKind::RadioButton && c.tab_stop())
      stops.push_back({c.design().tab_order, i, {c.widget()}});
  }
  if (auto radios = radio_group_stop(controls)) stops.push_back(std::move(*radios));
  std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) {
    return std::pair(a.tab_order, a.creation) < std::pair(b.tab_order, b.creation);
  });

  QWidget* previous = nullptr;
  QWidget* first = nullptr;
  for (const TabStop& stop : stops) {
    for (QWidget* widget : stop.widgets) {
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
  keep_checked_radio_in_tab_chain(*radios, radio_group_stop(shown.controls).has_value());

  keep_label_texts_clear(shown.controls);
  for (auto it = shown.controls.rbegin(); it != shown.controls.rend(); ++it)
    it->widget()->raise();  // the last raised, the first created, ends on top
  set_tab_order(shown.controls);
  return shown;
}

void centre_on_screen(QWidget& dialog) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

}  // namespace rt
