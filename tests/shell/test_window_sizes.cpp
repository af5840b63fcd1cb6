// Every window at its minimum size: the size a window cannot be made
// smaller than leaves each visible part whole (no part overlaps another, is
// cut by the window or squeezed below its own minimum), the plot's labels
// and legend readable, and fields at their natural height when the window
// grows. The browse window is as wide as its text font needs.
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <fstream>

#include "browse/browse_lines.h"
#include "browse/browse_window.h"
#include "kit/cells.h"
#include "kit/help_bar.h"
#include "kit/kit_window.h"
#include "plot/wo_graphic.h"
#include "shell/plot_window.h"
#include "tests/kit/kit_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

QString describe(const QWidget* widget) {
  return QStringLiteral("%1 (%2) at %3,%4 %5x%6")
      .arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()))
      .arg(widget->mapTo(widget->window(), QPoint(0, 0)).x())
      .arg(widget->mapTo(widget->window(), QPoint(0, 0)).y())
      .arg(widget->width())
      .arg(widget->height());
}

// Qt's own inner parts (the scroll areas' corner, the line edits' buttons)
// are Qt's business.
bool is_ours(const QWidget* widget) { return !widget->objectName().startsWith(QLatin1String("qt_")); }

// The first fault found, or an empty text: parts cut by the window or by
// their parent, squeezed below their minimum, or overlapping a sibling.
QString layout_fault(QWidget* window) {
  const QRect inside = window->rect();
  const QList<QWidget*> parts = window->findChildren<QWidget*>();
  for (QWidget* part : parts) {
    if (!part->isVisibleTo(window) || part->isWindow() || !is_ours(part)) continue;
    // Parts a view places itself (the lines of the browse viewer) scroll
    // through it and may be cut by it.
    if (!part->parentWidget()->layout()) continue;
    QRect in_window(part->mapTo(window, QPoint(0, 0)), part->size());
    // The help bar reaches one pixel past the window's left, right and
    // bottom edge, so that only its sunken line shows there.
    if (part->objectName() == QLatin1String("HELP_BAR")) in_window.adjust(1, 0, -1, -1);
    if (!inside.contains(in_window)) return QStringLiteral("cut by the window: ") + describe(part);
    const QSize least = part->minimumSizeHint();
    if (part->parentWidget()->layout() && least.isValid() &&
        (part->width() < least.width() || part->height() < least.height()))
      return QStringLiteral("below its minimum %1x%2: ").arg(least.width()).arg(least.height()) + describe(part);
    for (QWidget* other : parts) {
      if (other == part || other->parentWidget() != part->parentWidget() || !other->isVisibleTo(window) ||
          other->isWindow() || !is_ours(other) || other < part)
        continue;
      if (part->geometry().intersects(other->geometry()))
        return QStringLiteral("overlap: ") + describe(part) + QStringLiteral(" and ") + describe(other);
    }
  }
  return QString();
}

// Shows the window, with a help bar as it runs with one, and makes it as
// small as it may be.
void show_at_minimum(QWidget* window) {
  window->show();
  window->resize(1, 1);
  settle();
}

// Fields keep their natural height however large the window grows.
QString stretched_field(QWidget* window) {
  window->resize(window->size() * 2);
  settle();
  for (QLineEdit* field : window->findChildren<QLineEdit*>())
    if (field->isVisibleTo(window) && field->height() > field->sizeHint().height()) return describe(field);
  for (QLabel* field : window->findChildren<QLabel*>())
    if (field->isVisibleTo(window) && field->frameShape() != QFrame::NoFrame &&
        field->height() > field->sizeHint().height())
      return describe(field);
  return QString();
}

const float kX[] = {0.0F, 250.0F, 500.0F, 750.0F, 1000.0F, 1250.0F, 1500.0F, 1750.0F, 2000.0F};
const float kY[] = {0.9F, 0.5F, 0.31F, 0.2F, 0.15F, 0.1F, 0.08F, 0.05F, 0.04F};

PLOT_DATA error_plot() {
  PLOT_DATA data;
  data.series_count = 2;
  for (int s = 0; s < 2; ++s) {
    data.series[s].point_count = 9;
    data.series[s].x = kX;
    data.series[s].y = kY;
    data.series[s].colour = static_cast<std::int16_t>(s + 1);
  }
  data.series[0].legend_name = "Training set error";
  data.series[1].legend_name = "Test set error";
  data.title = "Error History";
  data.x_title = "Iterations";
  data.y_title = "Error";
  return data;
}

}  // namespace

class WindowSizesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(open_build_data_file()); }

  void nothingOverlapsOrIsCutAtTheMinimumSize_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"ABOUT_WINDOW", "AUTO_SAVE", "CONNECT_EDIT", "DATA_ENTER", "FILE_WINDOW", "HELP_WINDOW",
                             "MAIN_WINDOW", "RECALL_RUN", "RECALL_SETUP", "START_SCREEN", "TRAIN_RUN", "TRAIN_SETUP"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void nothingOverlapsOrIsCutAtTheMinimumSize() {
    QFETCH(QString, name);
    KitWindow window(name);
    HELP_BAR bar(window.widget(), QStringLiteral("hint"));
    show_at_minimum(window.widget());
    const QString fault = layout_fault(window.widget());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const QString stretched = stretched_field(window.widget());
    QVERIFY2(stretched.isEmpty(), qPrintable(QStringLiteral("stretched: ") + stretched));
  }

  // At its minimum size the plot's x labels stand apart and its legend is
  // inside the graph.
  void thePlotStaysReadableAtItsMinimumSize() {
    const PLOT_DATA data = error_plot();
    PLOT_WIN window(data);
    HELP_BAR bar(window.widget(), QStringLiteral("hint"));
    show_at_minimum(window.widget());
    const QString fault = layout_fault(window.widget());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    auto* graph = window.widget()->findChild<WO_GRAPHIC*>(QStringLiteral("PLOT_GRAPH"));
    QVERIFY(graph);
    const GRAPH_LAYOUT layout = graph->layout();
    QVERIFY(layout.has_plot_area);
    const QFontMetrics metrics(graph->font());
    QVERIFY(layout.x_labels.size() >= 2);
    for (std::size_t i = 1; i < layout.x_labels.size(); ++i) {
      const TEXT_ITEM& left = layout.x_labels[i - 1];
      QVERIFY2(left.position.x() + metrics.horizontalAdvance(left.text) < layout.x_labels[i].position.x(),
               qPrintable(left.text + QStringLiteral(" runs into ") + layout.x_labels[i].text));
    }
    QVERIFY(layout.has_legend);
    const QRect legend(QPoint(layout.legend_box.left, layout.legend_box.top),
                       QPoint(layout.legend_box.right, layout.legend_box.bottom));
    QVERIFY2(graph->rect().contains(legend), "the legend leaves the graph");
  }

  // The browse window is measured in cells of the fixed font its lines use.
  void theBrowseWindowIsSizedByItsTextFont() {
    WorkDirectory work;
    const int record_length = 40;
    {
      std::ofstream file(work.file("listing.txt"), std::ios::binary);
      for (int i = 0; i < 30; ++i) file << std::string(record_length - 2, static_cast<char>('a' + i % 26)) << "\r\n";
    }
    BROWSE_WINDOW window(work.file("listing.txt"), record_length, QStringLiteral("Browse"));
    const CellSize cell = cell_size(window.lines().font());
    const int columns = QGuiApplication::primaryScreen()->geometry().width() / cell.width;
    QCOMPARE(window.width(), browse_width_cells(columns, record_length) * cell.width);
    show_at_minimum(&window);
    const QString fault = layout_fault(&window);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }
};

QTEST_MAIN(WindowSizesTest)
#include "test_window_sizes.moc"
