// The rows of the directory's room lists: drawn by the window's own delegate,
// they look exactly as the style draws them, and the style is left only the
// cells that need its layout (a name cut short, the focused cell, a style
// sheet).

#include "rooms/CRoomDirectory.h"
#include "rooms/ui/FRoomList.h"
#include "support/CFakeHttpClient.h"
#include "support/CVirtualClock.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The application's style, counting the cells it is asked to draw.
class TCountingStyle : public QProxyStyle {
public:
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    if (element == CE_ItemViewItem)
      ++cells;
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  mutable int cells = 0;
};

// Levelled, private, adult and general rooms, official and users'.
const char kFeed[] = "Lobby|12|0|0|1|0\n"
                     "Rock|9|0|2|1|0|adult\n"
                     "Den|2|1|3|0|0\n"
                     "Quiet Corner|1|0|0|0|0|general\n"
                     "Top|40|0|8|1|0\n";

TEST(RoomRows, TheDelegateDrawsWhatTheStyleDraws) {
  struct Case {
    const char *what;
    QString feed;
    int selectedRow;   // -1: none
    bool focused;      // the view has the focus, its first row current
    const char *sheet; // a style sheet on the view, or null
    int styleCells;    // cells left to the style; -1: not counted
  };
  const QString longName = QString(120, u'W') + QStringLiteral("|3|0|1|0|0\n");
  const Case cases[] = {
      {"plain rows", QLatin1String(kFeed), -1, false, nullptr, 0},
      {"a selected row", QLatin1String(kFeed), 2, false, nullptr, 0},
      {"a name wider than its column", QLatin1String(kFeed) + longName, -1, false, nullptr, 1},
      {"the focused row", QLatin1String(kFeed), -1, true, nullptr, -1},
      {"a style sheet that pads and colours items", QLatin1String(kFeed), 1, false,
       "QTreeView::item { padding-left: 9px; color: #C03030; }", -1},
  };
  for (const Case &c : cases) {
    QTemporaryDir folder;
    TVirtualClock clock;
    TFakeHttpClient http;
    TRoomDirectory directory(
        http, clock, [] { return QStringLiteral("dir"); }, [] { return QStringLiteral("web"); });
    QStyledItemDelegate styles; // outlives the window's views
    TCountingStyle counting;
    TfrmRoomList window(directory, folder.path());
    window.resize(700, 500);
    window.show();
    directory.RoomsReceived(c.feed);
    QTreeView *view = window.vstUserRooms;
    view->setStyle(&counting);
    if (c.sheet)
      view->setStyleSheet(QLatin1String(c.sheet));
    if (c.selectedRow >= 0)
      view->selectionModel()->select(directory.UserRooms().index(c.selectedRow, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (c.focused) {
      QApplication::setActiveWindow(&window);
      view->setFocus();
      view->setCurrentIndex(directory.UserRooms().index(0, 0));
      ASSERT_TRUE(view->hasFocus()) << c.what;
    }
    QApplication::processEvents();
    counting.cells = 0;
    const QImage mine = view->viewport()->grab().toImage();
    const int styleCells = counting.cells;
    view->setItemDelegate(&styles);
    const QImage theirs = view->viewport()->grab().toImage();
    EXPECT_TRUE(mine == theirs) << c.what;
    if (c.styleCells >= 0) {
      EXPECT_EQ(styleCells, c.styleCells) << c.what;
    }
    // The style drew every cell the second time: the rows were all there.
    EXPECT_GE(counting.cells - styleCells, 3 * directory.UserRooms().rowCount()) << c.what;
  }
}

} // namespace
