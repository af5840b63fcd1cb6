#include <QAction>
#include <QDialog>
#include <QLabel>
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

constexpr int L = 77;

// A PDF printer whose printable area holds columns average characters of
// the print font across and rows lines down.
std::unique_ptr<QPrinter> pdf_printer(const std::string& file, int columns, int rows) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(file));
  QFontMetrics metrics(browse_print_font(), printer.get());
  double line = metrics.height() + metrics.leading();
  double width = (columns + 0.5) * metrics.averageCharWidth();
  double height = (rows + 0.5) * line;
  double to_points = 72.0 / printer->resolution();
  printer->setPageSize(QPageSize(QSizeF(width * to_points, height * to_points), QPageSize::Point,
                                 QString(), QPageSize::ExactMatch));
  printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
  return printer;
}

// The pages of a PDF file as text, each a list of its non-empty lines.
std::vector<QStringList> pdf_pages(const std::string& file) {
  QProcess process;
  process.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
  EXPECT_TRUE(process.waitForFinished(30000));
  QString text = QString::fromLatin1(process.readAllStandardOutput());
  std::vector<QStringList> pages;
  for (const QString& page : text.split('\f')) {
    QStringList lines;
    for (const QString& line : page.split('\n'))
      if (!line.trimmed().isEmpty()) lines << line.trimmed();
    if (!lines.isEmpty()) pages.push_back(lines);
  }
  return pages;
}

class BrowsePrintTest : public BrowseTest {
 protected:
  void TearDown() override { set_printer_chooser({}); }

  BROWSE_WINDOW& open(int count, int length = L) {
    window_ = std::make_unique<BROWSE_WINDOW>(make_listing(count, length), length,
                                              "BROWSE - Weights and Weight Deltas");
    window_->show();
    return *window_;
  }

  // Every print goes to a PDF page of the given size.
  void print_to_pdf(int columns, int rows, const std::string& file = "out.pdf") {
    pdf_ = path(file);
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
};

}  // namespace

TEST(BrowsePrintMessages, ErrorTextByCode) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {-5, "Out of Memory Error - Printing Aborted"},
      {-4, "Out of Disk Space - Printing Aborted"},
      {-3, "Print Manager Abort"},
      {-1, "General Error - Printing Aborted"},
      {-2, "General Error - Printing Aborted"},
      {-99, "General Error - Printing Aborted"},
  };
  for (const Case& c : cases) EXPECT_STREQ(print_error_text(c.code), c.text) << c.code;
}

TEST_F(BrowsePrintTest, LayoutFromThePrintersFont) {
  struct Case {
    int columns, rows, records;
    int chars_per_line, pages;
  } cases[] = {{80, 10, 25, 77, 3},
               {60, 10, 25, 60, 3},
               {80, 10, 30, 77, 3},
               {77, 4, 1, 77, 1},
               {100, 7, 15, 77, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.rows);
    auto printer = pdf_printer(path("layout.pdf"), c.columns, c.rows);
    PRINT_LAYOUT layout = print_layout(*printer, L, c.records);
    QFontMetrics metrics(browse_print_font(), printer.get());
    EXPECT_EQ(layout.line_height, metrics.height() + metrics.leading());
    EXPECT_EQ(layout.chars_per_line, c.chars_per_line);
    EXPECT_EQ(layout.lines_per_page, c.rows);
    EXPECT_EQ(layout.pages, c.pages);
  }
}

TEST_F(BrowsePrintTest, PrintsPagesOfLinesCutToTheLineWidth) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext is not installed";
  struct Case {
    int columns;
    std::size_t printed;
  } cases[] = {{80, 75}, {60, 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns << " characters wide");
    BoxAnswerer boxes;
    open(25);
    print_to_pdf(c.columns, 10, "page" + std::to_string(c.columns) + ".pdf");
    PRINT_RESULT result = PrintBrowse(*window_);
    EXPECT_EQ(result.outcome, PrintOutcome::PRINTED);
    EXPECT_EQ(result.pages_printed, 3);
    EXPECT_EQ(owner_, window_.get());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_EQ(window_->findChild<QDialog*>("PRINTDLGBOX"), nullptr);

    std::vector<QStringList> pages = pdf_pages(pdf_);
    ASSERT_EQ(pages.size(), 3u);
    int record = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      EXPECT_EQ(pages[p].size(), p < 2 ? 10 : 5) << "page " << p;
      for (const QString& line : pages[p]) {
        EXPECT_EQ(line.toStdString(), shown_text(record, L).substr(0, c.printed)) << record;
        ++record;
      }
    }
  }
}

TEST_F(BrowsePrintTest, TheJobIsNamedAndTheAbortDialogShownWhilePrinting) {
  open(25);
  print_to_pdf(80, 10);
  QString title, text, button;
  bool window_enabled = true, dialog_enabled = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = window_->findChild<QDialog*>("PRINTDLGBOX");
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    text = dialog->findChild<QLabel*>()->text();
    button = dialog->findChild<QPushButton*>()->text();
    window_enabled = window_->isEnabled();
    dialog_enabled = dialog->isEnabled() && dialog->isVisible();
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
  });
  EXPECT_EQ(PrintBrowse(*window_).outcome, PrintOutcome::PRINTED);
  EXPECT_EQ(title, "BROWSE - PRINT");
  EXPECT_EQ(text, "Cancel to Abort");
  EXPECT_EQ(button, "Cancel");
  EXPECT_FALSE(window_enabled);
  EXPECT_TRUE(dialog_enabled);
}

TEST_F(BrowsePrintTest, CancelEndsTheJobAfterTheCurrentPage) {
  const std::pair<const char*, std::function<void(QDialog*)>> ways[] = {
      {"Cancel button", [](QDialog* d) { d->findChild<QPushButton*>("PRINTDLG_CANCEL")->click(); }},
      {"Escape key", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
  };
  for (const auto& [way, cancel] : ways) {
    SCOPED_TRACE(way);
    BoxAnswerer boxes;
    open(25);
    print_to_pdf(80, 10);
    // The first events are processed after the first page.
    QTimer::singleShot(0, [&] {
      auto* dialog = window_->findChild<QDialog*>("PRINTDLGBOX");
      ASSERT_NE(dialog, nullptr);
      cancel(dialog);
    });
    PRINT_RESULT result = PrintBrowse(*window_);
    EXPECT_EQ(result.outcome, PrintOutcome::ABORTED);
    EXPECT_EQ(result.pages_printed, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "BROWSE PRINT REQUEST");
    EXPECT_EQ(boxes.shown[0].text, "User Requested Abort");
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(window_->isEnabled());
    QApplication::processEvents();
    QDialog* left = window_->findChild<QDialog*>("PRINTDLGBOX");
    EXPECT_TRUE(left == nullptr || !left->isVisible());
    EXPECT_FALSE(std::filesystem::exists(pdf_));  // the abandoned job leaves no file

    // The window prints again afterwards.
    EXPECT_EQ(PrintBrowse(*window_).outcome, PrintOutcome::PRINTED);
  }
}

TEST_F(BrowsePrintTest, CancelledPrintDialogDoesNothing) {
  BoxAnswerer boxes;
  open(25);
  set_printer_chooser([this](QWidget*) {
    ++asked_;
    return std::unique_ptr<QPrinter>();
  });
  EXPECT_EQ(PrintBrowse(*window_).outcome, PrintOutcome::CANCELLED);
  EXPECT_EQ(asked_, 1);
  QApplication::processEvents();
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(window_->isEnabled());
}

TEST_F(BrowsePrintTest, EmptyListingAsksNothing) {
  open(0);
  print_to_pdf(80, 10);
  EXPECT_EQ(PrintBrowse(*window_).outcome, PrintOutcome::NOTHING_TO_PRINT);
  EXPECT_EQ(asked_, 0);
}

TEST_F(BrowsePrintTest, FailuresAreReportedAndLeaveTheWindowUsable) {
  struct Case {
    const char* name;
    std::string file;
    int columns, rows;
  } cases[] = {
      {"job cannot start", path("no/such/dir/out.pdf"), 80, 10},
      {"page too small for a line", path("small.pdf"), 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxAnswerer boxes;
    open(25);
    set_printer_chooser([&c](QWidget*) { return pdf_printer(c.file, c.columns, c.rows); });
    PRINT_RESULT result = PrintBrowse(*window_);
    EXPECT_EQ(result.outcome, PrintOutcome::FAILED);
    EXPECT_EQ(result.error, PRINT_GENERAL_ERROR);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "BROWSE PRINT REQUEST");
    EXPECT_EQ(boxes.shown[0].text, "General Error - Printing Aborted");
    EXPECT_EQ(boxes.shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(window_->isEnabled());
    EXPECT_EQ(window_->findChild<QDialog*>("PRINTDLGBOX"), nullptr);
  }
}

TEST_F(BrowsePrintTest, PrintFromTheWindowsMenu) {
  open(12);
  print_to_pdf(80, 10);
  QTimer::singleShot(0, [&] {
    window_->findChild<QAction*>("PD_BROWSE_PRINT")->trigger();
    window_->findChild<QAction*>("PD_BROWSE_EXIT")->trigger();
  });
  RunBrowse(*window_);
  EXPECT_EQ(asked_, 1);
  EXPECT_TRUE(std::filesystem::exists(pdf_));
}
