// Printing a listing: the layout from the printer's font, pages of lines
// cut to the line width, the abort dialog and its cancel, failures reported
// in the platform's box.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <utility>

#include "browse/browse_print.h"
#include "browse/browse_window.h"
#include "browse_fixture.h"

using namespace tarn;
using namespace browse_test;

namespace {

// Prints listings into PDF files and checks what comes out. The tests install a printer chooser
// that hands back a PDF printer with a page measured in characters and lines, call PrintBrowse,
// and compare its result, the message boxes and, where pdftotext is installed, the text of the
// pages. PrintBrowse returns only when the job is over, so a test that has to look or press
// something meanwhile queues a zero timer beforehand, which fires when the job processes events.
// The chooser outlives a single call, so cleanup() takes it out again.
constexpr int L = 77;

// A PDF printer whose printable area holds columns average characters of
// the print font across and rows lines down.
std::unique_ptr<QPrinter> pdf_printer(const std::string& file, int columns, int rows) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(file));
  // Measured against the printer and not the screen, so the sizes below are in the printer's own
  // dots.
  QFontMetrics metrics(browse_print_font(), printer.get());
  double line = metrics.height() + metrics.leading();
  // The spare half column, like the half row below, keeps rounding of the page size from losing
  // the last one. It is too small to make room for another.
  double width = (columns + 0.5) * metrics.averageCharWidth();
  double height = (rows + 0.5) * line;
  // Page sizes are given in points, 72 to the inch, while the metrics are in dots. At 1200 dots
  // per inch, for example, a dot is 0.06 points.
  double to_points = 72.0 / printer->resolution();
  // ExactMatch keeps the odd size as it is; a looser match could replace it with a standard size
  // close by.
  printer->setPageSize(
      QPageSize(QSizeF(width * to_points, height * to_points), QPageSize::Point, QString(), QPageSize::ExactMatch));
  printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  return printer;
}

// The pages of a PDF file as text, each a list of its non-empty lines;
// false when pdftotext does not finish.
bool read_pdf_pages(const std::string& file, std::vector<QStringList>& pages) {
  QProcess process;
  // The -layout option keeps the text of a line together as it stands on the page, and the final
  // dash sends the result to standard output.
  process.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
  if (!process.waitForFinished(30000)) return false;
  QString text = QString::fromLatin1(process.readAllStandardOutput());
  pages.clear();
  // pdftotext ends a page with a form feed, so the split leaves an empty last piece. Pages without
  // text are dropped below, which also means that a blank page in the job would not be counted
  // here.
  for (const QString& page : text.split('\f')) {
    QStringList lines;
    for (const QString& line : page.split('\n'))
      if (!line.trimmed().isEmpty()) lines << line.trimmed();
    if (!lines.isEmpty()) pages.push_back(lines);
  }
  return true;
}

using CancelPrinting = std::function<void(QDialog*)>;

}  // namespace

class BrowsePrintTest : public QObject, public BrowseFixture {
  Q_OBJECT

  BROWSE_WINDOW& open(int count, int length = L) {
    window_ =
        std::make_unique<BROWSE_WINDOW>(make_listing(count, length), length, "BROWSE - Weights and Weight Deltas");
    window_->show();
    return *window_;
  }

  // Every print goes to a PDF page of the given size.
  void print_to_pdf(int columns, int rows, const std::string& file = "out.pdf") {
    pdf_ = path(file);
    // Captures this, so it must not be called after the test object is gone. Each call builds a
    // new printer on the same file, which lets one test print twice.
    set_printer_chooser([this, columns, rows](QWidget* owner) {
      owner_ = owner;
      ++asked_;
      return pdf_printer(pdf_, columns, rows);
    });
  }

  static bool have_pdftotext() { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

  std::unique_ptr<BROWSE_WINDOW> window_;
  std::string pdf_;
  QWidget* owner_ = nullptr;
  int asked_ = 0;

 private slots:
  void init() {
    QVERIFY(make_directory());
    pdf_.clear();
    owner_ = nullptr;
    asked_ = 0;
  }
  void cleanup() {
    // The chooser refers to the test object, and in one test to its local variables, so it is
    // removed before the next test function starts.
    set_printer_chooser({});
    window_.reset();
  }

  void errorTextByCode_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("-5") << -5 << "Out of Memory Error - Printing Aborted";
    QTest::newRow("-4") << -4 << "Out of Disk Space - Printing Aborted";
    QTest::newRow("-3") << -3 << "Print Manager Abort";
    QTest::newRow("-1") << -1 << "General Error - Printing Aborted";
    // Codes without a text of their own, here -2 and -99, get the general one.
    QTest::newRow("-2") << -2 << "General Error - Printing Aborted";
    QTest::newRow("-99") << -99 << "General Error - Printing Aborted";
  }
  void errorTextByCode() {
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(print_error_text(code), text.toLatin1().constData());
  }

  void layoutFromThePrintersFont_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("chars_per_line");
    QTest::addColumn<int>("pages");
    // The page has room for 80 characters but a record has only 77, so the smaller number counts.
    // 25 records at 10 a page make pages of 10, 10 and 5.
    QTest::newRow("80x10") << 80 << 10 << 25 << 77 << 3;
    QTest::newRow("60x10") << 60 << 10 << 25 << 60 << 3;
    // 30 records fill three pages exactly; rounding up must not add an empty fourth.
    QTest::newRow("80x10, 30 records") << 80 << 10 << 30 << 77 << 3;
    QTest::newRow("77x4") << 77 << 4 << 1 << 77 << 1;
    // 15 records at 7 a page leave one for the last page: 7, 7 and 1.
    QTest::newRow("100x7") << 100 << 7 << 15 << 77 << 3;
  }
  void layoutFromThePrintersFont() {
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, records);
    QFETCH(int, chars_per_line);
    QFETCH(int, pages);
    auto printer = pdf_printer(path("layout.pdf"), columns, rows);
    PRINT_LAYOUT layout = print_layout(*printer, L, records);
    QFontMetrics metrics(browse_print_font(), printer.get());
    QCOMPARE(layout.line_height, metrics.height() + metrics.leading());
    QCOMPARE(layout.chars_per_line, chars_per_line);
    QCOMPARE(layout.lines_per_page, rows);
    QCOMPARE(layout.pages, pages);
  }

  void printsPagesOfLinesCutToTheLineWidth_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("printed");
    // The line has room for 77 characters, but the record shows only 77 - 2 = 75 of them. In the
    // narrower row the 60 character line prints 59.
    QTest::newRow("80 characters wide") << 80 << 75;
    QTest::newRow("60 characters wide") << 60 << 59;
  }
  void printsPagesOfLinesCutToTheLineWidth() {
    if (!have_pdftotext()) QSKIP("pdftotext is not installed");
    QFETCH(int, columns);
    QFETCH(int, printed);
    BoxAnswerer boxes;
    open(25);
    print_to_pdf(columns, 10, "page" + std::to_string(columns) + ".pdf");
    PRINT_RESULT result = PrintBrowse(*window_);
    QCOMPARE(result.outcome, PrintOutcome::PRINTED);
    QCOMPARE(result.pages_printed, 3);
    QCOMPARE(owner_, static_cast<QWidget*>(window_.get()));
    QVERIFY(boxes.shown.empty());
    QVERIFY(window_->isEnabled());
    // The abort dialog is gone by the time PrintBrowse returns, with no events processed in
    // between.
    QCOMPARE(window_->findChild<QDialog*>("PRINTDLGBOX"), nullptr);

    std::vector<QStringList> pages;
    QVERIFY(read_pdf_pages(pdf_, pages));
    QCOMPARE(pages.size(), 3u);
    int record = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      QCOMPARE(pages[p].size(), p < 2 ? 10 : 5);
      for (const QString& line : pages[p]) {
        // The record number runs on across the pages, so a line lost or repeated at a page break
        // upsets the comparisons that follow it.
        QCOMPARE(line.toStdString(), shown_text(record, L).substr(0, static_cast<std::size_t>(printed)));
        ++record;
      }
    }
  }

  void theJobIsNamedAndTheAbortDialogShownWhilePrinting() {
    open(25);
    print_to_pdf(80, 10);
    QString title, text, button;
    // Both start as the opposite of what is expected, so the test fails if the timer below never
    // fires during the job.
    bool window_enabled = true, dialog_enabled = false;
    // The values are copied out because the dialog exists only during the job. A failed check in
    // here leaves just the lambda, not the test function.
    QTimer::singleShot(0, [&] {
      auto* dialog = window_->findChild<QDialog*>("PRINTDLGBOX");
      QVERIFY(dialog != nullptr);
      title = dialog->windowTitle();
      text = dialog->findChild<QLabel*>()->text();
      button = dialog->findChild<QPushButton*>()->text();
      window_enabled = window_->isEnabled();
      dialog_enabled = dialog->isEnabled() && dialog->isVisible();
      QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
    });
    QCOMPARE(PrintBrowse(*window_).outcome, PrintOutcome::PRINTED);
    QCOMPARE(title, "BROWSE - PRINT");
    QCOMPARE(text, "Cancel to Abort");
    QCOMPARE(button, "Cancel");
    QVERIFY(!window_enabled);
    QVERIFY(dialog_enabled);
  }

  void cancelEndsTheJobAfterTheCurrentPage_data() {
    QTest::addColumn<CancelPrinting>("cancel");
    QTest::newRow("Cancel button") << CancelPrinting(
        [](QDialog* d) { d->findChild<QPushButton*>("PRINTDLG_CANCEL")->click(); });
    QTest::newRow("Escape key") << CancelPrinting([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
  }
  void cancelEndsTheJobAfterTheCurrentPage() {
    QFETCH(CancelPrinting, cancel);
    BoxAnswerer boxes;
    open(25);
    print_to_pdf(80, 10);
    // The first events are processed after the first page.
    QTimer::singleShot(0, [&] {
      auto* dialog = window_->findChild<QDialog*>("PRINTDLGBOX");
      QVERIFY(dialog != nullptr);
      cancel(dialog);
    });
    // The timer fires once, so it cancels this run and leaves the second one below alone.
    PRINT_RESULT result = PrintBrowse(*window_);
    QCOMPARE(result.outcome, PrintOutcome::ABORTED);
    // 25 records need three pages. The cancel arrives after the first, which still counts as
    // printed, and the second is not begun.
    QCOMPARE(result.pages_printed, 1);
    QCOMPARE(boxes.shown.size(), 1u);
    QCOMPARE(boxes.shown[0].title, "BROWSE PRINT REQUEST");
    QCOMPARE(boxes.shown[0].text, "User Requested Abort");
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Warning);
    QVERIFY(window_->isEnabled());
    QApplication::processEvents();
    QDialog* left = window_->findChild<QDialog*>("PRINTDLGBOX");
    // Here the dialog may still exist as long as it is hidden.
    QVERIFY(left == nullptr || !left->isVisible());
    QVERIFY(!std::filesystem::exists(pdf_));  // the abandoned job leaves no file

    // The window prints again afterwards.
    QCOMPARE(PrintBrowse(*window_).outcome, PrintOutcome::PRINTED);
  }

  void cancelledPrintDialogDoesNothing() {
    BoxAnswerer boxes;
    open(25);
    set_printer_chooser([this](QWidget*) {
      ++asked_;
      // A null printer is the chooser's way of saying that the user cancelled; it is neither an
      // error nor an abort, so no box follows.
      return std::unique_ptr<QPrinter>();
    });
    QCOMPARE(PrintBrowse(*window_).outcome, PrintOutcome::CANCELLED);
    QCOMPARE(asked_, 1);
    QApplication::processEvents();
    QVERIFY(boxes.shown.empty());
    QVERIFY(window_->isEnabled());
  }

  void emptyListingAsksNothing() {
    open(0);
    print_to_pdf(80, 10);
    QCOMPARE(PrintBrowse(*window_).outcome, PrintOutcome::NOTHING_TO_PRINT);
    // The record count is looked at before the chooser is called, so the user is not asked about a
    // job that has no pages.
    QCOMPARE(asked_, 0);
  }

  void failuresAreReportedAndLeaveTheWindowUsable_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("job cannot start") << QString("no/such/dir/out.pdf") << 80 << 10;
    // With 0 rows the page is only half a line high, so no line fits and the job has to fail
    // instead of running on without progress.
    QTest::newRow("page too small for a line") << QString("small.pdf") << 80 << 0;
  }
  void failuresAreReportedAndLeaveTheWindowUsable() {
    QFETCH(QString, file);
    QFETCH(int, columns);
    QFETCH(int, rows);
    BoxAnswerer boxes;
    open(25);
    const std::string pdf = path(file.toStdString());
    // Capturing locals by reference holds because PrintBrowse calls the chooser while this
    // function is still running.
    set_printer_chooser([&](QWidget*) { return pdf_printer(pdf, columns, rows); });
    PRINT_RESULT result = PrintBrowse(*window_);
    QCOMPARE(result.outcome, PrintOutcome::FAILED);
    QCOMPARE(result.error, PRINT_GENERAL_ERROR);
    QCOMPARE(boxes.shown.size(), 1u);
    QCOMPARE(boxes.shown[0].title, "BROWSE PRINT REQUEST");
    QCOMPARE(boxes.shown[0].text, "General Error - Printing Aborted");
    QCOMPARE(boxes.shown[0].icon, QMessageBox::Warning);
    QVERIFY(window_->isEnabled());
    QCOMPARE(window_->findChild<QDialog*>("PRINTDLGBOX"), nullptr);
  }

  void printFromTheWindowsMenu() {
    open(12);
    print_to_pdf(80, 10);
    // Fires once run_browse has its event loop going. Print comes first and finishes before
    // trigger() returns; Exit then ends the run, which would otherwise last until the wait limit.
    QTimer::singleShot(0, [&] {
      window_->findChild<QAction*>("PD_BROWSE_PRINT")->trigger();
      window_->findChild<QAction*>("PD_BROWSE_EXIT")->trigger();
    });
    run_browse(*window_);
    QCOMPARE(asked_, 1);
    QVERIFY(std::filesystem::exists(pdf_));
  }
};

QTEST_MAIN(BrowsePrintTest)
#include "test_browse_print.moc"
