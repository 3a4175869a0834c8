// Widgets that behave like the controls of the platform's dialogs where Qt's own differ.
#pragma once

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace rt {

// A command button whose mnemonic (Alt plus the marked letter) presses it at once, as the
// platform's dialogs do, rather than after a short animation.
class CommandButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  bool event(QEvent* event) override;
};

// A radio button that a click anywhere on the control chooses, not only on the mark and
// caption, and whose arrow keys move the choice round its group in reading order: Down and
// Right to the next button, Up and Left to the one before, as in the platform's dialogs.
// (Qt's own arrows stop at the ends of a row and move along the arrow's axis only.)
class WholeAreaRadioButton : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& pos) const override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A group box drawn in its own background colour with an etched frame. The style's group box
// tints its inside, which would set it apart from controls of the same colour on top of it.
class GroupBox : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace rt
