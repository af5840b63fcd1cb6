// Printing a browse listing: the print dialog, a page layout from the
// printer's font, the abort dialog PRINTDLGBOX with events processed between
// pages, and the messages of a failed or abandoned job.
#pragma once

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <functional>
#include <memory>

class QPrinter;

namespace Ui {
class PRINTDLGBOX;
}

namespace tarn {

class BROWSE_WINDOW;

inline constexpr const char* PRINT_JOB_NAME = "BROWSE - PRINT";
inline constexpr const char* PRINT_REQUEST_TITLE = "BROWSE PRINT REQUEST";
inline constexpr const char* PRINT_USER_ABORT = "User Requested Abort";

// Error codes of a print job.
inline constexpr int PRINT_GENERAL_ERROR = -1;
inline constexpr int PRINT_MANAGER_ABORT = -3;
inline constexpr int PRINT_OUT_OF_DISK = -4;
inline constexpr int PRINT_OUT_OF_MEMORY = -5;

// The warning text for a print error code.
const char* print_error_text(int code);

// Shows the print dialog owned by owner and hands back the configured
// printer, or nullptr when the user cancelled. Tests install one that hands
// back a printer writing a PDF file.
using PrinterChooser = std::function<std::unique_ptr<QPrinter>(QWidget* owner)>;
// Installs the chooser used from now on; an empty one restores the dialog.
void set_printer_chooser(PrinterChooser chooser);

// The printer's default font for listings: fixed pitch, 12 points (ten
// characters to the inch).
QFont browse_print_font();

struct PRINT_LAYOUT {
  int line_height = 0;     // character height + external leading
  int chars_per_line = 0;  // min(L, printable width / average character width)
  int lines_per_page = 0;  // printable height / line height
  int pages = 0;           // pages for every record
};

PRINT_LAYOUT print_layout(const QFontMetrics& metrics, QSize printable, int record_length, int record_count);
// The layout on a printer's printable area with browse_print_font().
PRINT_LAYOUT print_layout(QPrinter& printer, int record_length, int record_count);

// The abort dialog shown while a job prints. Cancel (or closing it) asks
// printing to stop: it sets the abort flag, enables the browse window again
// and removes the dialog.
class PRINT_ABORT_DIALOG : public QDialog {
  Q_OBJECT

 public:
  explicit PRINT_ABORT_DIALOG(QWidget* owner);
  ~PRINT_ABORT_DIALOG() override;

 private:
  void cancel();  // the dialog's procedure for every command

  std::unique_ptr<Ui::PRINTDLGBOX> ui_;
  QWidget* owner_;
};

// The job's abort procedure, called between pages: processes the waiting
// events (the abort dialog's among them); true while printing may go on.
bool ABORTPROC();

enum class PrintOutcome { NOTHING_TO_PRINT, CANCELLED, PRINTED, ABORTED, FAILED };

struct PRINT_RESULT {
  PrintOutcome outcome = PrintOutcome::NOTHING_TO_PRINT;
  int pages_printed = 0;
  int error = 0;  // one of the error codes above when FAILED
};

// The Print command of the browse window.
PRINT_RESULT PrintBrowse(BROWSE_WINDOW& window);

}  // namespace tarn
