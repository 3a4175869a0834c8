#include "runtime/qt/qt_control.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <algorithm>
#include <limits>

#include "runtime/qt/qt_colours.h"
#include "runtime/qt/qt_fonts.h"
#include "runtime/qt/qt_widgets.h"

namespace rt {

namespace {

Qt::Alignment horizontal(Alignment alignment) {
  switch (alignment) {
    case Alignment::Left:
      return Qt::AlignLeft;
    case Alignment::Centre:
      return Qt::AlignHCenter;
    case Alignment::Right:
      return Qt::AlignRight;
  }
  return Qt::AlignLeft;
}

// Text colours stay greyed out when the control is disabled; backgrounds never change.
void set_text_colour(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
  palette.setColor(QPalette::Active, role, colour);
  palette.setColor(QPalette::Inactive, role, colour);
}

QWidget* create_label(const ControlDesign& design, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // texts from the server may hold '<' and '&'
  label->setWordWrap(true);
  switch (design.border) {
    case Border::None:
      label->setFrameStyle(QFrame::NoFrame);
      break;
    case Border::Box:
      label->setFrameStyle(QFrame::Box | QFrame::Plain);
      label->setLineWidth(1);
      break;
    case Border::Lowered3D:
      label->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
      break;
  }
  return label;
}

QWidget* create_line_edit(const ControlDesign& design, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(design.password ? QLineEdit::Password : QLineEdit::Normal);
  edit->setFrame(design.border != Border::None);
  edit->setAlignment(horizontal(design.alignment) | Qt::AlignVCenter);
  edit->setMaxLength(std::numeric_limits<int>::max());  // the fields take any length
  return edit;
}

QWidget* create_multi_line_edit(const ControlDesign& design, QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setTabChangesFocus(true);  // Tab moves on, as in every other field of a dialog
  const auto policy = design.scroll_bars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
  edit->setHorizontalScrollBarPolicy(policy);
  edit->setVerticalScrollBarPolicy(policy);
  switch (design.border) {
    case Border::None:
      edit->setFrameStyle(QFrame::NoFrame);
      break;
    case Border::Box:
      edit->setFrameStyle(QFrame::Box | QFrame::Plain);
      break;
    case Border::Lowered3D:
      edit->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      break;
  }
  return edit;
}

QWidget* create_button(QWidget* parent) {
  auto* button = new CommandButton(parent);
  // Enter never presses a button the operator did not choose.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QWidget* create_widget(const ControlDesign& design, QWidget* parent) {
  switch (design.kind) {
    case ControlKind::StaticText:
      return create_label(design, parent);
    case ControlKind::SingleLineEdit:
      return create_line_edit(design, parent);
    case ControlKind::MultiLineEdit:
      return create_multi_line_edit(design, parent);
    case ControlKind::CommandButton:
      return create_button(parent);
    case ControlKind::RadioButton:
      return new WholeAreaRadioButton(parent);
    case ControlKind::GroupBox:
      return new GroupBox(parent);
  }
  return new QWidget(parent);
}

void apply_colours(QWidget* widget, const ControlDesign& design, const QPalette& system) {
  const QColor text = qt_colour(design.text_colour, system);
  const QColor background = qt_colour(design.background, system);
  QPalette palette = system;
  switch (design.kind) {
    case ControlKind::SingleLineEdit:
    case ControlKind::MultiLineEdit:
      palette.setColor(QPalette::Base, background);
      set_text_colour(palette, QPalette::Text, text);
      break;
    case ControlKind::CommandButton:
      palette.setColor(QPalette::Button, background);
      set_text_colour(palette, QPalette::ButtonText, text);
      break;
    case ControlKind::StaticText:
    case ControlKind::RadioButton:
    case ControlKind::GroupBox:
      palette.setColor(QPalette::Window, background);
      set_text_colour(palette, QPalette::WindowText, text);
      widget->setAutoFillBackground(true);
      break;
  }
  widget->setPalette(palette);
}

Qt::FocusPolicy focus_policy(const ControlDesign& design) {
  switch (design.kind) {
    case ControlKind::StaticText:
    case ControlKind::GroupBox:
      return Qt::NoFocus;
    case ControlKind::SingleLineEdit:
    case ControlKind::MultiLineEdit:
      // Out of the Tab sequence, a field can still be clicked into and typed in.
      return design.tab_order > 0 ? Qt::StrongFocus : Qt::ClickFocus;
    case ControlKind::CommandButton:
      return design.tab_order > 0 ? Qt::StrongFocus : Qt::NoFocus;
    case ControlKind::RadioButton:
      // The window gives the Tab key to the checked button of its radio group.
      return Qt::ClickFocus;
  }
  return Qt::NoFocus;
}

}  // namespace

QString display_text(std::string_view text) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

QtControl::QtControl(const ControlDesign& design, const WindowUnits& units, const QPalette& system,
                     QWidget* parent)
    : design_(design), widget_(create_widget(design, parent)) {
  widget_->setObjectName(QString::fromStdString(design.name));
  widget_->setGeometry(units.x_pixels(design.x), units.y_pixels(design.y),
                       units.x_length(design.x, design.width),
                       units.y_length(design.y, design.height));
  widget_->setFont(qt_font(design.font, units));
  if (auto* label = qobject_cast<QLabel*>(widget_)) {
    // Text starts at the top, unless a line of the font is taller than the label: then it is
    // centred, which keeps the glyphs inside the label.
    const bool line_fits = label->fontMetrics().height() <= label->contentsRect().height();
    label->setAlignment(horizontal(design.alignment) |
                        (line_fits ? Qt::AlignTop : Qt::AlignVCenter));
  }
  apply_colours(widget_, design, system);
  widget_->setFocusPolicy(focus_policy(design));
  set_text(design.text);
  set_checked(design.checked);
  set_enabled(design.enabled);
  widget_->setHidden(!design.visible);
}

bool QtControl::tab_stop() const {
  return widget_ != nullptr && (widget_->focusPolicy() & Qt::TabFocus) != 0;
}

std::string QtControl::text() const {
  return widget_ != nullptr && edited_by_operator() ? typed_text() : text_;
}

void QtControl::set_text(std::string_view text) {
  text_.assign(text);
  if (widget_ == nullptr) return;
  const QString shown = display_text(text);
  switch (design_.kind) {
    case ControlKind::StaticText: {
      auto* label = static_cast<QLabel*>(widget_);
      label->setText(shown);
      // A long server error may not fit the status line; the whole text stays at hand. One
      // line always shows whole (it is centred when the label is lower than the font).
      const int needed = label->heightForWidth(label->contentsRect().width());
      const int room = std::max(label->contentsRect().height(), label->fontMetrics().lineSpacing());
      label->setToolTip(needed > room ? shown : QString());
      break;
    }
    case ControlKind::SingleLineEdit:
      static_cast<QLineEdit*>(widget_)->setText(shown);  // also clears the modified flag
      break;
    case ControlKind::MultiLineEdit: {
      auto* edit = static_cast<QPlainTextEdit*>(widget_);
      edit->setPlainText(shown);
      edit->document()->setModified(false);
      break;
    }
    case ControlKind::CommandButton:
    case ControlKind::RadioButton:
      static_cast<QAbstractButton*>(widget_)->setText(shown);
      break;
    case ControlKind::GroupBox:
      static_cast<QGroupBox*>(widget_)->setTitle(shown);
      break;
  }
}

bool QtControl::checked() const {
  if (widget_ != nullptr && design_.kind == ControlKind::RadioButton)
    return static_cast<QRadioButton*>(widget_)->isChecked();
  return checked_;
}

void QtControl::set_checked(bool checked) {
  if (design_.kind != ControlKind::RadioButton) return;
  checked_ = checked;
  if (widget_ != nullptr) static_cast<QRadioButton*>(widget_)->setChecked(checked);
}

bool QtControl::enabled() const { return widget_ != nullptr ? widget_->isEnabled() : enabled_; }

void QtControl::set_enabled(bool enabled) {
  enabled_ = enabled;
  if (widget_ != nullptr) widget_->setEnabled(enabled);
}

void QtControl::release_widget() {
  if (widget_ == nullptr) return;
  text_ = text();
  checked_ = checked();
  enabled_ = enabled();
  widget_ = nullptr;
}

bool QtControl::edited_by_operator() const {
  switch (design_.kind) {
    case ControlKind::SingleLineEdit:
      return static_cast<QLineEdit*>(widget_)->isModified();
    case ControlKind::MultiLineEdit:
      return static_cast<QPlainTextEdit*>(widget_)->document()->isModified();
    default:
      return false;
  }
}

std::string QtControl::typed_text() const {
  if (design_.kind == ControlKind::SingleLineEdit)
    return static_cast<QLineEdit*>(widget_)->text().toStdString();
  QString typed = static_cast<QPlainTextEdit*>(widget_)->toPlainText();
  typed.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return typed.toStdString();
}

}  // namespace rt
