// How declared windows come out on screen: the unit mapping, the narrowed installer window,
// stacking, text sizes, fonts, colours and decorations.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include "qt_fixture.h"
#include "runtime/qt/qt_fonts.h"
#include "runtime/window_units.h"

namespace {

using sample::TestWindow;

TEST(QtUnits, MapUnitsToPixelsAtTheScreenDpi) {
  struct Case {
    double dpi;
    int x_units, x_pixels, y_units, y_pixels;
  };
  const Case cases[] = {
      {96, 3131, 685, 1980, 495},  // the narrowed installer window
      {96, 1829, 400, 832, 208},   // the check-code dialog
      {144, 3131, 1027, 1980, 743},
      {192, 32, 14, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    const rt::WindowUnits units{c.dpi, c.dpi};
    EXPECT_EQ(units.x_pixels(c.x_units), c.x_pixels);
    EXPECT_EQ(units.y_pixels(c.y_units), c.y_pixels);
    EXPECT_NEAR(units.x_units(c.x_pixels), c.x_units, 32.0 / 7 * 96 / c.dpi);
    EXPECT_NEAR(units.y_units(c.y_pixels), c.y_units, 4.0 * 96 / c.dpi);
  }
  // Controls that overlap by 32 units keep overlapping wherever they stand.
  const rt::WindowUnits units{96, 96};
  for (int x = 0; x < 64; ++x) EXPECT_GT(units.x_pixels(x + 32) - units.x_pixels(x), 0) << x;
  EXPECT_EQ(units.font_pixels(10), 13);
  EXPECT_EQ(units.font_pixels(28), 37);
}

TEST(QtUnits, BackendConvertsPixelsWithTheSameMapping) {
  rt::QtUi ui;
  const rt::WindowUnits units = ui.units();
  EXPECT_EQ(ui.to_window_units(units.x_pixels(3131), rt::Axis::Horizontal), 3131);
  EXPECT_EQ(ui.to_window_units(units.y_pixels(1980), rt::Axis::Vertical), 1980);
  int width = 0, height = 0;
  ASSERT_TRUE(ui.query_screen(width, height));
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
}

class QtLayout : public QtUiTest {};

TEST_F(QtLayout, NarrowedInstallerWindowEndsBeforeTheRunningLog) {
  TestWindow w(sample::main_window());
  w.on_open = [&] { sample::narrow_like_the_installer(ui, w); };
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] {
        QDialog* dialog = ui.dialog(w);
        const rt::WindowUnits units = ui.units();
        EXPECT_EQ(dialog->windowTitle(), "KorvaneV10");
        EXPECT_EQ(dialog->width(), units.x_pixels(3131));
        EXPECT_EQ(dialog->height(), units.y_pixels(1980));
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());  // no resizing

        for (const auto& design : w.design().controls) {
          const QWidget* c = widget(w, design.name);
          if (design.name == "mle_1") {
            EXPECT_GE(c->geometry().left(), dialog->width());
            EXPECT_TRUE(c->visibleRegion().isEmpty());
          } else {
            EXPECT_LE(c->geometry().right(), dialog->width()) << design.name;
            EXPECT_FALSE(c->visibleRegion().isEmpty()) << design.name;
          }
        }
        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_NEAR(dialog->geometry().center().x(), screen.center().x(), 2);
      })
      .close_window();
  run(w, op);
}

TEST_F(QtLayout, LabelsSitOnTheRowsOfTheirFieldsBelowTheFields) {
  TestWindow w(sample::main_window());
  w.on_open = [&] { sample::narrow_like_the_installer(ui, w); };
  const std::pair<const char*, const char*> rows[] = {
      {"st_4", "sle_sqlserver"}, {"st_2", "sle_sqldbpath"}, {"st_3", "sle_sourcedb"},
      {"st_5", "sle_sa"},        {"st_6", "sle_password"},
  };
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] {
        QDialog* dialog = ui.dialog(w);
        for (const auto& [label_name, field_name] : rows) {
          SCOPED_TRACE(label_name);
          const auto* label = static_cast<QLabel*>(widget(w, label_name));
          const QRect field = widget(w, field_name)->geometry();
          const QFontMetrics fm(label->font());
          const int text_middle = label->y() + fm.height() / 2;
          EXPECT_GT(text_middle, field.top());
          EXPECT_LT(text_middle, field.bottom());
          // The label's box reaches under the field; there the field is on top.
          const QRect overlap = label->geometry() & field;
          ASSERT_FALSE(overlap.isEmpty());
          EXPECT_EQ(dialog->childAt(overlap.center()), widget(w, field_name));
        }
        // The title above its frame; the choices and labels above their group boxes.
        const std::pair<const char*, const char*> upper_lower[] = {
            {"st_8", "st_7"}, {"rb_1", "gb_2"}, {"rb_3", "gb_2"},
            {"st_2", "gb_1"}, {"cb_3", "gb_1"},
        };
        for (const auto& [upper, lower] : upper_lower) {
          const QRect both = widget(w, upper)->geometry() & widget(w, lower)->geometry();
          ASSERT_FALSE(both.isEmpty()) << upper;
          EXPECT_EQ(dialog->childAt(both.center()), widget(w, upper)) << upper;
        }
      })
      .close_window();
  run(w, op);
}

// Where the control draws its text, and the room it has for it.
struct TextPlace {
  QRect ink;
  QRect room;
};

TextPlace place_text(const QWidget* c, QString text) {
  const QFontMetrics fm(c->font());
  if (const auto* label = qobject_cast<const QLabel*>(c)) {
    const QRect room = label->contentsRect();
    const QRect line = QStyle::alignedRect(Qt::LeftToRight, label->alignment(),
                                           QSize(fm.horizontalAdvance(text), fm.height()), room);
    return {fm.tightBoundingRect(text).translated(line.left(), line.top() + fm.ascent()), room};
  }
  QStyleOptionButton option;
  option.initFrom(c);
  const bool radio = qobject_cast<const QRadioButton*>(c) != nullptr;
  const QRect room = c->style()->subElementRect(
      radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, c);
  text.remove('&');
  const QRect line = QStyle::alignedRect(Qt::LeftToRight,
                                         radio ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter,
                                         QSize(fm.horizontalAdvance(text), fm.height()), room);
  return {fm.tightBoundingRect(text).translated(line.left(), line.top() + fm.ascent()), room};
}

TEST_F(QtLayout, DesignedTextsFitTheirControls) {
  for (const auto& design : {sample::main_window(), sample::check_dialog()}) {
    TestWindow w(design);
    qt_operator::Script op;
    op.wait_for_window(QString::fromStdString(design.name))
        .call([&] {
          for (const auto& c : design.controls) {
            const QWidget* shown = widget(w, c.name);
            const QString text = QString::fromStdString(c.text);
            if (text.isEmpty() || qobject_cast<const QLineEdit*>(shown) != nullptr ||
                c.kind == rt::ControlKind::MultiLineEdit)
              continue;
            const TextPlace place = place_text(shown, text);
            // One pixel of slack for the anti-aliased edges of the glyphs.
            const QRect ink = place.ink.adjusted(1, 1, -1, -1);
            EXPECT_TRUE(place.room.contains(ink))
                << c.name << ": text " << place.ink.x() << "," << place.ink.y() << " "
                << place.ink.width() << "x" << place.ink.height() << " in " << place.room.x() << ","
                << place.room.y() << " " << place.room.width() << "x" << place.room.height();
            // Nor does a control on top of this one hide any of it.
            for (const auto& upper : design.controls) {
              if (upper.name == c.name) break;
              EXPECT_FALSE(
                  widget(w, upper.name)->geometry().intersects(ink.translated(shown->pos())))
                  << c.name << " under " << upper.name;
            }
          }
          // The texts the layout is known to be tight for.
          if (design.name == "w_main") {
            const QFontMetrics path(widget(w, "st_2")->font());
            EXPECT_LE(path.horizontalAdvance("软件数据安装路径："), widget(w, "st_2")->width());
            EXPECT_LE(path.height(), widget(w, "st_2")->height());
          }
        })
        .close_window();
    run(w, op);
  }
}

TEST_F(QtLayout, FontsShowChineseAtTheirPointSizes) {
  const auto design = sample::main_window();
  TestWindow w(design);
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] {
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        for (const auto& c : design.controls) {
          SCOPED_TRACE(c.name);
          const QFont font = widget(w, c.name)->font();
          // The designed face where it is installed, else its stand-in alone.
          const QString face = QString::fromStdString(c.font.face);
          EXPECT_EQ(font.families().front(),
                    QFontDatabase::families().contains(face, Qt::CaseInsensitive)
                        ? face
                        : rt::installed_family_for(face));
          EXPECT_EQ(font.pixelSize(), ui.units().font_pixels(c.font.points));
          const QFontInfo used(font);
          EXPECT_TRUE(chinese.contains(used.family())) << used.family().toStdString();
          const QFontMetrics fm(font);
          for (char32_t ch : QString::fromStdString(c.text).toUcs4())
            EXPECT_TRUE(fm.inFontUcs4(ch)) << static_cast<unsigned>(ch);
        }
      })
      .close_window();
  run(w, op);

  TestWindow check(sample::check_dialog());
  qt_operator::Script op2;
  op2.wait_for_window("w_input_check_num")
      .call([&] { EXPECT_EQ(widget(check, "st_4")->font().weight(), QFont::Bold); })
      .close_window();
  run(check, op2);
}

TEST_F(QtLayout, ColoursDecorationsAndIcon) {
  TestWindow w(sample::main_window());
  qt_operator::Script op;
  op.wait_for_window("w_main")
      .call([&] {
        QDialog* dialog = ui.dialog(w);
        EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(206, 207, 206));
        EXPECT_EQ(widget(w, "st_8")->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_EQ(widget(w, "st_8")->palette().color(QPalette::Window), QColor(166, 202, 240));
        EXPECT_TRUE(widget(w, "st_8")->autoFillBackground());
        EXPECT_EQ(widget(w, "sle_sa")->palette().color(QPalette::Base), QColor(255, 255, 255));
        EXPECT_EQ(widget(w, "mle_1")->palette().color(QPalette::Base),
                  QApplication::palette().color(QPalette::Base));
        EXPECT_EQ(widget(w, "st_4")->palette().color(QPalette::WindowText),
                  QApplication::palette().color(QPalette::WindowText));

        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_FALSE(flags & Qt::FramelessWindowHint);

        const auto sizes = dialog->windowIcon().availableSizes();
        for (int size : {16, 32, 48, 64}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        EXPECT_FALSE(dialog->windowIcon().pixmap(16).isNull());

        // Borders: the title's frame sunken, the status line boxed, both around the whole box.
        const auto* frame = static_cast<QLabel*>(widget(w, "st_7"));
        EXPECT_EQ(frame->frameShadow(), QFrame::Sunken);
        EXPECT_EQ(frame->frameRect(), frame->rect());
        const auto* status = static_cast<QLabel*>(widget(w, "st_info"));
        EXPECT_EQ(status->frameShape(), QFrame::Box);
        EXPECT_EQ(status->frameRect(), status->rect());
        EXPECT_EQ(static_cast<QLabel*>(widget(w, "st_2"))->frameShape(), QFrame::NoFrame);

        EXPECT_EQ(widget(w, "gb_2")->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(static_cast<QGroupBox*>(widget(w, "gb_2"))->title().isEmpty());
      })
      .close_window();
  run(w, op);

  TestWindow check(sample::check_dialog());
  qt_operator::Script op2;
  op2.wait_for_window("w_input_check_num")
      .call([&] {
        EXPECT_TRUE(ui.dialog(check)->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(widget(check, "st_1")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
      })
      .close_window();
  run(check, op2);
}

}  // namespace
