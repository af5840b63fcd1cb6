/*
 * Scrolls through the records of a file with a small set of line fields that stay in place while
 * their text changes. Keys, wheel and scroll bar all end in the same movement methods, which
 * change top_, refill the fields and then call follow_top to bring the scroll bar into step. A
 * step of one line shifts the texts and reads one record; the larger moves go through set_top and
 * read every field again. shown_ runs parallel to fields_ and holds the record on each field, or
 * -1 for a blank one.
 */
#include "browse/browse_lines.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace tarn {

namespace {

constexpr int BROWSE_MIN_COLUMNS = 20;

// Blank pixels above and below the text of a line.
constexpr int LINE_SPACING = 1;

}  // namespace

BROWSE_LINES::BROWSE_LINES(const std::string& path, int record_length, QWidget* parent)
    : QWidget(parent),
      file_(path, record_length),
      viewport_(new QWidget(this)),
      scroll_(new QScrollBar(Qt::Vertical, this)) {
  setObjectName("BROWSE_LINES");
  viewport_->setObjectName("BROWSE_VIEWPORT");
  scroll_->setObjectName("BROWSE_SCROLL");
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(viewport_, 1);
  layout->addWidget(scroll_);

  QFontMetrics metrics(font());
  spacing_ = 2 * LINE_SPACING;
  line_height_ = metrics.boundingRect("Mxq").height() + spacing_;
  line_height_ = std::max(line_height_, metrics.height() + spacing_);
  // At the least one line of a short record.
  viewport_->setMinimumSize(BROWSE_MIN_COLUMNS * metrics.averageCharWidth(), line_height_);

  // The last record can be moved up to the first field, with blank fields below it.
  scroll_->setRange(0, std::max(0, record_count() - 1));
  scroll_->setSingleStep(1);
  scroll_->setFocusPolicy(Qt::NoFocus);
  connect(scroll_, &QScrollBar::actionTriggered, this, &BROWSE_LINES::scroll_action);

  // The fields come first because page_step counts them; measured earlier, the page step given to
  // the scroll bar would be 1.
  build_fields();
  measure_page();
}

void BROWSE_LINES::build_fields() {
  int count = std::min(record_count(), MAX_FIELDS);
  int width = (file_.record_length() + 10) * QFontMetrics(font()).averageCharWidth();
  for (int i = 0; i < count; ++i) {
    auto* line = new QLineEdit(viewport_);
    line->setObjectName(QString("BROWSE_LINE_%1").arg(i));
    line->setReadOnly(true);
    line->setFrame(false);
    line->setFocusPolicy(Qt::NoFocus);
    line->setTextMargins(0, 0, 0, 0);
    line->setGeometry(0, i * line_height_, width, line_height_);
    fields_.push_back(line);
    shown_.push_back(-1);
  }
  read_all_fields();
}

void BROWSE_LINES::measure_page() {
  // The last line may lack its spacing: at height 178, spacing 2 and line height 18, (178 + 2) /
  // 18 gives 10 lines.
  int page = (height() + spacing_) / line_height_;
  if (page == page_) return;
  page_ = page;
  scroll_->setPageStep(page_step());
  // The fields stay the same ones; they show top + i again.
  read_all_fields();
}

void BROWSE_LINES::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  measure_page();
}

void BROWSE_LINES::show_record(int field_index, int record) {
  auto i = static_cast<std::size_t>(field_index);
  if (record < 0 || record >= record_count()) {
    fields_[i]->setText(QString());
    shown_[i] = -1;
    return;
  }
  fields_[i]->setText(QString::fromLatin1(file_.read_record(record)));
  // setText leaves the cursor at the end, which would scroll a long line away from its first
  // column.
  fields_[i]->setCursorPosition(0);
  shown_[i] = record;
}

void BROWSE_LINES::copy_field(int to, int from) {
  auto t = static_cast<std::size_t>(to), f = static_cast<std::size_t>(from);
  fields_[t]->setText(fields_[f]->text());
  fields_[t]->setCursorPosition(0);
  shown_[t] = shown_[f];
}

void BROWSE_LINES::read_all_fields() {
  for (int i = 0; i < field_count(); ++i) show_record(i, top_ + i);
}

void BROWSE_LINES::follow_top() { scroll_->setValue(top_); }

void BROWSE_LINES::set_top(int new_top) {
  top_ = new_top;
  read_all_fields();
}

void BROWSE_LINES::line_up() {
  if (top_ > 0) {
    --top_;
    // From the bottom up, so each field takes its neighbour's text before that is overwritten;
    // line_down goes the other way for the same reason.
    for (int i = field_count() - 1; i > 0; --i) copy_field(i, i - 1);
    if (field_count() > 0) show_record(0, top_);
  }
  follow_top();
}

void BROWSE_LINES::line_down() {
  if (top_ < record_count() - 1) {
    ++top_;
    int last = field_count() - 1;
    for (int i = 0; i < last; ++i) copy_field(i, i + 1);
    // Near the end of the file this record does not exist, and show_record blanks the field.
    if (last >= 0) show_record(last, top_ + last);
  }
  follow_top();
}

// A page too small for one line still moves by one.
void BROWSE_LINES::page_up() {
  if (top_ > 0) set_top(std::max(0, top_ - page_step()));
  follow_top();
}

void BROWSE_LINES::page_down() {
  // With 100 records, a step of 10 from top 95 stops at 99.
  if (top_ < record_count() - 1) set_top(std::min(record_count() - 1, top_ + page_step()));
  follow_top();
}

void BROWSE_LINES::to_top() {
  if (top_ != 0) set_top(0);
  follow_top();
}

void BROWSE_LINES::to_bottom() {
  int last = std::max(0, record_count() - 1);
  if (top_ != last) set_top(last);
  follow_top();
}

void BROWSE_LINES::to_position(int position) {
  // With no records the upper bound would be -1, and std::clamp needs it not to be below the lower
  // one.
  set_top(std::clamp(position, 0, std::max(0, record_count() - 1)));
  follow_top();
}

void BROWSE_LINES::scroll_action(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: line_up(); break;
    case QAbstractSlider::SliderSingleStepAdd: line_down(); break;
    case QAbstractSlider::SliderPageStepSub: page_up(); break;
    case QAbstractSlider::SliderPageStepAdd: page_down(); break;
    case QAbstractSlider::SliderToMinimum: to_top(); break;
    case QAbstractSlider::SliderToMaximum: to_bottom(); break;
    // During actionTriggered the bar's value is still the old one; sliderPosition already has the
    // place the thumb was dragged to.
    case QAbstractSlider::SliderMove: to_position(scroll_->sliderPosition()); break;
    default: follow_top(); break;
  }
}

void BROWSE_LINES::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: line_up(); break;
    case Qt::Key_Down: line_down(); break;
    case Qt::Key_PageUp: page_up(); break;
    case Qt::Key_PageDown: page_down(); break;
    case Qt::Key_Home: to_top(); break;
    case Qt::Key_End: to_bottom(); break;
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void BROWSE_LINES::wheelEvent(QWheelEvent* event) {
  // A notch is 120 units: a delta of -240 at 3 lines a notch gives -6, so only the second loop
  // runs, six times.
  int notches = event->angleDelta().y() / 120;
  int lines = notches * QApplication::wheelScrollLines();
  for (int i = 0; i < lines; ++i) line_up();
  for (int i = 0; i > lines; --i) line_down();
  event->accept();
}

}  // namespace tarn
