/*
 * Prints the listing of a browse window page by page, while the user can stop it. PrintBrowse gets
 * a printer, disables the window, shows the abort dialog and hands the measured layout to
 * print_pages. After each page ABORTPROC runs the event loop, which lets a click reach
 * PRINT_ABORT_DIALOG::cancel; that sets print_aborted, and this flag, not the error code, tells
 * PrintBrowse that the user stopped the job. The flag and the dialog pointer are shared by the
 * whole program, so the code counts on one job at a time.
 */
#include "browse/browse_print.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <algorithm>
#include <new>

#include "browse/browse_window.h"
#include "ui_print_dialog.h"

namespace tarn {

namespace {

// One abort flag and one abort dialog for the program.
bool print_aborted = false;
QPointer<PRINT_ABORT_DIALOG> abort_dialog;

std::unique_ptr<QPrinter> choose_with_print_dialog(QWidget* owner) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(printer.get(), owner);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return printer;
}

// Kept inside the function so that it exists at its first use, even from another static
// initialiser. While it is empty, choose_printer falls back on the print dialog.
PrinterChooser& installed_chooser() {
  static PrinterChooser chooser;
  return chooser;
}

std::unique_ptr<QPrinter> choose_printer(QWidget* owner) {
  if (installed_chooser()) return installed_chooser()(owner);
  return choose_with_print_dialog(owner);
}

void warn(QWidget* owner, const char* text) {
  QMessageBox box(QMessageBox::Warning, PRINT_REQUEST_TITLE, text, QMessageBox::Ok, owner);
  box.setObjectName("BROWSE_PRINT_REQUEST");
  box.exec();
}

// Prints the pages of the listing on an active painter; stops at an error or
// when the abort procedure says so. Returns the error code, 0 for none.
int print_pages(QPainter& painter, QPrinter& printer, BROWSE_WINDOW& window, const PRINT_LAYOUT& layout,
                int& pages_printed) {
  BROWSE_FILE& file = window.file();
  int ascent = painter.fontMetrics().ascent();
  // At 80 characters a line, 79 are printed. PrintBrowse turns away a layout below 1, as 0 - 1
  // would become a huge unsigned width.
  auto width = static_cast<std::size_t>(layout.chars_per_line - 1);
  int record = 0;
  for (int page = 0; page < layout.pages; ++page) {
    // painter.begin has already opened the first page.
    if (page > 0 && !printer.newPage()) return PRINT_GENERAL_ERROR;
    for (int i = 0; i < layout.lines_per_page && record < file.record_count(); ++i) {
      std::string text = file.read_record(record++);
      if (text.size() > width) text.resize(width);
      painter.drawText(0, i * layout.line_height + ascent, QString::fromLatin1(text));
    }
    ++pages_printed;
    // A stop by the user still returns 0, and the page just drawn has been counted.
    if (!ABORTPROC()) break;
    if (printer.printerState() == QPrinter::Aborted) return PRINT_MANAGER_ABORT;
    if (printer.printerState() == QPrinter::Error) return PRINT_GENERAL_ERROR;
  }
  return 0;
}

// Abandons a job the user stopped. Engines that cannot cancel a job end it
// instead, so a partial output file is removed.
void abandon_job(QPainter& painter, QPrinter& printer) {
  printer.abort();
  if (painter.isActive()) painter.end();
  if (!printer.outputFileName().isEmpty()) QFile::remove(printer.outputFileName());
}

}  // namespace

const char* print_error_text(int code) {
  switch (code) {
    case PRINT_OUT_OF_MEMORY: return "Out of Memory Error - Printing Aborted";
    case PRINT_OUT_OF_DISK: return "Out of Disk Space - Printing Aborted";
    case PRINT_MANAGER_ABORT: return "Print Manager Abort";
    default: return "General Error - Printing Aborted";
  }
}

void set_printer_chooser(PrinterChooser chooser) { installed_chooser() = std::move(chooser); }

QFont browse_print_font() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSize(12);
  return font;
}

PRINT_LAYOUT print_layout(const QFontMetrics& metrics, QSize printable, int record_length, int record_count) {
  PRINT_LAYOUT layout;
  layout.line_height = metrics.height() + metrics.leading();
  int char_width = metrics.averageCharWidth();
  if (char_width > 0) layout.chars_per_line = std::min(record_length, printable.width() / char_width);
  if (layout.line_height > 0) layout.lines_per_page = printable.height() / layout.line_height;
  // Rounds up: 130 records at 60 lines a page give 189 / 60 = 3 pages.
  if (layout.lines_per_page > 0) layout.pages = (record_count + layout.lines_per_page - 1) / layout.lines_per_page;
  return layout;
}

PRINT_LAYOUT print_layout(QPrinter& printer, int record_length, int record_count) {
  // Measured for the printer, whose resolution differs from the screen's, so the sizes match what
  // the painter draws.
  QFontMetrics metrics(browse_print_font(), &printer);
  return print_layout(metrics, QSize(printer.width(), printer.height()), record_length, record_count);
}

PRINT_ABORT_DIALOG::PRINT_ABORT_DIALOG(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::PRINTDLGBOX>()),
      owner_(owner) {
  ui_->setupUi(this);
  setWindowTitle(PRINT_JOB_NAME);
  setModal(false);
  connect(ui_->PRINTDLG_CANCEL, &QPushButton::clicked, this, &PRINT_ABORT_DIALOG::cancel);
  // Escape rejects the dialog and so stops the job too.
  connect(this, &QDialog::rejected, this, &PRINT_ABORT_DIALOG::cancel);
}

PRINT_ABORT_DIALOG::~PRINT_ABORT_DIALOG() = default;

void PRINT_ABORT_DIALOG::cancel() {
  print_aborted = true;
  // The owner is enabled before the dialog hides, since a disabled window cannot take the focus
  // back.
  if (owner_) owner_->setEnabled(true);
  hide();
  abort_dialog = nullptr;
  // This can run inside a signal of the dialog's own button, so the deletion waits for the event
  // loop.
  deleteLater();
}

bool ABORTPROC() {
  if (!print_aborted) QApplication::processEvents(QEventLoop::AllEvents);
  return !print_aborted;
}

PRINT_RESULT PrintBrowse(BROWSE_WINDOW& window) {
  PRINT_RESULT result;
  if (window.record_count() == 0) return result;
  std::unique_ptr<QPrinter> printer = choose_printer(&window);
  if (!printer) {
    result.outcome = PrintOutcome::CANCELLED;
    return result;
  }

  // Events are handled during the job; a disabled window takes no input that could start a second
  // one.
  window.setEnabled(false);
  PRINT_LAYOUT layout = print_layout(*printer, window.record_length(), window.record_count());

  // Clears what an earlier stopped job left behind; otherwise this one would end after its first
  // page.
  print_aborted = false;
  abort_dialog = new PRINT_ABORT_DIALOG(&window);
  // A window of its own may be enabled while its parent stays disabled.
  abort_dialog->setEnabled(true);
  abort_dialog->show();

  printer->setDocName(PRINT_JOB_NAME);
  QPainter painter;
  int error = 0;
  // A page too small for one line of one character cannot be printed.
  if (layout.lines_per_page < 1 || layout.chars_per_line < 1 || !painter.begin(printer.get())) {
    error = PRINT_GENERAL_ERROR;
  } else {
    painter.setFont(browse_print_font());
    try {
      error = print_pages(painter, *printer, window, layout, result.pages_printed);
    } catch (const std::bad_alloc&) {
      error = PRINT_OUT_OF_MEMORY;
    }
    // Tested before the error, since a stopped job also comes back with error 0 and would
    // otherwise be finished as a complete one.
    if (print_aborted) {
      abandon_job(painter, *printer);
    } else if (error == 0) {
      if (!painter.end() || printer->printerState() == QPrinter::Error) error = PRINT_GENERAL_ERROR;
    } else {
      printer->abort();
      if (painter.isActive()) painter.end();
    }
  }

  // cancel has already enabled the window and disposed of the dialog.
  if (print_aborted) {
    result.outcome = PrintOutcome::ABORTED;
    warn(&window, PRINT_USER_ABORT);
    return result;
  }
  window.setEnabled(true);
  if (abort_dialog) delete abort_dialog.data();
  if (error != 0) {
    result.outcome = PrintOutcome::FAILED;
    result.error = error;
    warn(&window, print_error_text(error));
    return result;
  }
  result.outcome = PrintOutcome::PRINTED;
  return result;
}

}  // namespace tarn
