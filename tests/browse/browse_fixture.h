// Shared helpers of the browse tests: a private directory per test, browse
// files of known records, and an answerer for the platform's message boxes.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "browse/browse_window.h"
#include "tests/support/file_text.h"
#include "tests/support/qt_checks.h"
#include "tests/support/wait_limit.h"

namespace browse_test {

// The text of record r: "R0007-" and then letters, exactly length bytes.
inline std::string record_text(int r, int length) {
  char head[16];
  std::snprintf(head, sizeof head, "R%04d-", r);
  std::string text(head);
  for (int k = 0; static_cast<int>(text.size()) < length; ++k) text += static_cast<char>('A' + k % 26);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// What the viewer shows of record r: its first length - 2 bytes.
inline std::string shown_text(int r, int length) {
  return record_text(r, length).substr(0, static_cast<std::size_t>(length - 2));
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_bytes(const std::string& path) { return tarn::testing::file_text(path); }

// RunBrowse, with its end awaited no longer than a window test waits: a
// viewer that does not end fails the test program with a message.
inline void run_browse(tarn::BROWSE_WINDOW& window) {
  tarn::testing::WaitLimit limit;
  limit.await(QStringLiteral("the browse viewer to end"));
  tarn::RunBrowse(window);
}

// What every browse test starts from; a test class calls
// make_directory() from its init() so that each test function has a fresh
// directory.
class BrowseFixture {
 protected:
  bool make_directory() {
    dir_ = std::make_unique<QTemporaryDir>();
    return dir_->isValid();
  }

  std::string path(const std::string& name) const { return dir_->filePath(QString::fromStdString(name)).toStdString(); }

  // A listing of count records of length bytes plus extra trailing bytes.
  std::string make_listing(int count, int length, int extra = 0, const std::string& name = "_tmpout.dat") const {
    std::string bytes;
    for (int r = 0; r < count; ++r) bytes += record_text(r, length);
    bytes += std::string(static_cast<std::size_t>(extra), 'x');
    write_bytes(path(name), bytes);
    return path(name);
  }

  std::unique_ptr<QTemporaryDir> dir_;
};

struct ShownBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
};

// Watches for message boxes while it lives, records them and presses Ok.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(5);
  }
  std::vector<ShownBox> shown;

 private:
  void answer() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      shown.push_back({box->windowTitle(), box->text(), box->icon()});
      box->accept();
    }
  }
  QTimer timer_;
};

}  // namespace browse_test
