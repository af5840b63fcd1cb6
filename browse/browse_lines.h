// The line area of the browse viewer: up to 65 one-line read-only fields over
// the records of a browse file, with a vertical scroll bar. Field i always
// shows record top + i; only the records on the fields are ever read.
#pragma once

#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "browse/browse_file.h"

class QLineEdit;
class QScrollBar;

namespace tarn {

class BROWSE_LINES : public QWidget {
  Q_OBJECT

 public:
  static constexpr int MAX_FIELDS = 65;

  // Opens its own handle on the browse file.
  BROWSE_LINES(const std::string& path, int record_length, QWidget* parent = nullptr);

  int record_count() const { return file_.record_count(); }
  int top() const { return top_; }
  int page() const { return page_; }  // lines that fit in the area
  // Lines a page movement steps: those that fit, but no more than the
  // fields there are, so no record is ever skipped.
  int page_step() const { return std::max(1, std::min(page_, field_count())); }
  int line_height() const { return line_height_; }
  int field_count() const { return static_cast<int>(fields_.size()); }
  QLineEdit* field(int i) const { return fields_[static_cast<std::size_t>(i)]; }
  int record_shown(int i) const { return shown_[static_cast<std::size_t>(i)]; }
  QScrollBar* scroll_bar() const { return scroll_; }

  void line_up();
  void line_down();
  void page_up();
  void page_down();
  void to_top();
  void to_bottom();
  void to_position(int position);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void build_fields();
  void measure_page();
  void show_record(int field_index, int record);
  void copy_field(int to, int from);
  void read_all_fields();
  void set_top(int new_top);  // every field read again
  void follow_top();          // the thumb follows top
  void scroll_action(int action);

  BROWSE_FILE file_;
  int top_ = 0;
  int page_ = 0;
  int line_height_ = 0;
  int spacing_ = 0;
  QWidget* viewport_;
  QScrollBar* scroll_;
  std::vector<QLineEdit*> fields_;
  std::vector<int> shown_;
};

}  // namespace tarn
