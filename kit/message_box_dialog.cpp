/*
 * Shows a message box laid out in character cells and returns the result code of the button
 * chosen. present() builds a MessageBoxDialog, whose constructor takes all its geometry from
 * layout_box and then creates the icon, text and buttons at those places. A button click or its
 * letter key ends the dialog with that button's code. A test hook, when set, runs in place of the
 * dialog's own loop.
 */
#include "kit/message_box_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

namespace tarn {

namespace {

// Widths in character cells. A button takes 13 cells and the next one starts 15 cells on, which
// leaves a gap of 2.
constexpr int ICON_CELLS = 6;
constexpr int MIN_BOX_CELLS = 30;
constexpr int BUTTON_CELLS = 13;
constexpr int BUTTON_STEP_CELLS = 15;

BoxTestHook box_test_hook;

// These buttons sit three lines above the bottom of the box, the others two.
bool on_upper_row(std::uint16_t bit) {
  return bit == BUTTON_OK || bit == BUTTON_YES || bit == BUTTON_NO || bit == BUTTON_CANCEL;
}

QStyle::StandardPixmap icon_pixmap(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::QUESTION: return QStyle::SP_MessageBoxQuestion;
    case BoxIcon::ASTERISK: return QStyle::SP_MessageBoxInformation;
    case BoxIcon::EXCLAMATION:
    case BoxIcon::NONE: break;
  }
  return QStyle::SP_MessageBoxWarning;
}

}  // namespace

// Carriage returns are removed so that text with CR LF line ends splits cleanly at the line feeds.
QString box_display_text(const std::string& text) {
  QString shown = QString::fromLocal8Bit(text.c_str());
  shown.remove(QLatin1Char('\r'));
  return shown;
}

BoxLayout layout_box(const BoxContent& box, const QFontMetrics& metrics, CellSize cell) {
  const QStringList lines = box_display_text(box.text).split(QLatin1Char('\n'));
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  const int text_width = widest + 7;
  const int text_height = static_cast<int>(lines.size()) * (metrics.height() + 4);
  const int icon_cells = box.icon == BoxIcon::NONE ? 0 : ICON_CELLS;

  const std::vector<BoxButton> set = buttons_in_set(box.buttons);
  const int button_count = static_cast<int>(set.size());

  BoxLayout layout;
  layout.width_cells = std::max(MIN_BOX_CELLS, text_width / cell.width + icon_cells + 5);
  // Three or more buttons would run off a box of the plain width: widen it
  // so that every button can be reached.
  if (button_count > 2) layout.width_cells = std::max(layout.width_cells, BUTTON_STEP_CELLS * button_count + 1);
  layout.height_cells = text_height / cell.height + 7 - (text_height > cell.height ? 1 : 0);
  layout.pixels = QSize(layout.width_cells * cell.width, layout.height_cells * cell.height);

  if (icon_cells) layout.icon_rect = QRect(2 * cell.width, cell.height, 32, 32);
  layout.text_rect = QRect((icon_cells + 2) * cell.width, cell.height * 3 / 2, text_width, text_height);

  // Centres the row of buttons. Two buttons in 36 cells start at columns 4 and 19; three in the
  // widened 46 cells start at 1, 16 and 31, and the last ends at 44.
  int column = (layout.width_cells - BUTTON_STEP_CELLS * button_count) / 2 + 1;
  for (const BoxButton& button : set) {
    const int line = layout.height_cells - (on_upper_row(button.bit) ? 3 : 2);
    layout.button_rects.emplace_back(column * cell.width, line * cell.height, BUTTON_CELLS * cell.width, cell.height);
    column += BUTTON_STEP_CELLS;
  }
  return layout;
}

// The box has a fixed size because its children are placed by coordinates and no layout would move
// them.
MessageBoxDialog::MessageBoxDialog(const BoxContent& box, QWidget* parent) : QDialog(parent), box_(box) {
  setObjectName(QStringLiteral("MESSAGE_BOX"));
  setWindowTitle(QString::fromLocal8Bit(box.title.c_str()));
  setModal(true);
  const CellSize cell = cell_size(font());
  layout_ = layout_box(box, QFontMetrics(font()), cell);
  setFixedSize(layout_.pixels);

  if (box.icon != BoxIcon::NONE) {
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("MESSAGE_ICON"));
    icon->setPixmap(style()->standardIcon(icon_pixmap(box.icon)).pixmap(layout_.icon_rect.size()));
    icon->setGeometry(layout_.icon_rect);
  }
  auto* text = new QLabel(box_display_text(box.text), this);
  text->setObjectName(QStringLiteral("MESSAGE_TEXT"));
  // Keeps Qt from taking text that looks like markup for rich text.
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::NoTextInteraction);
  text->setFocusPolicy(Qt::NoFocus);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setGeometry(layout_.text_rect);

  // The same call as in layout_box, so button i belongs to button_rects[i]; both have to use the
  // same set in the same order.
  const std::vector<BoxButton> set = buttons_in_set(box.buttons);
  for (std::size_t i = 0; i < set.size(); ++i) {
    const BoxButton& button_info = set[i];
    auto* button = new QPushButton(QString::fromLatin1(button_info.label), this);
    button->setObjectName(QString::fromLatin1(button_info.label).remove(QLatin1Char('&')).toUpper());
    button->setGeometry(layout_.button_rects[i]);
    // Copied for the click handler, which runs after the local set is gone.
    const std::int32_t code = button_info.result;
    connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
    buttons_.push_back(button);
  }
  if (!buttons_.empty()) {
    buttons_.front()->setDefault(true);
    buttons_.front()->setFocus();
  }
  CenterWindow(this);
}

// The label is compared with its ampersand, so a button labelled "&Yes" is not found as "Yes".
// Returns nullptr when no label matches.
QPushButton* MessageBoxDialog::button(const QString& label) const {
  for (QPushButton* b : buttons_)
    if (b->text() == label) return b;
  return nullptr;
}

// Selects a button by the letter after the ampersand in its label, with or without Alt and in
// either case. The keypad flag is masked out so that it does not count as a modifier. Other keys,
// Escape among them, go on to QDialog.
void MessageBoxDialog::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if ((modifiers == Qt::NoModifier || modifiers == Qt::AltModifier) && !event->text().isEmpty()) {
    const QChar letter = event->text().front().toUpper();
    for (QPushButton* button : buttons_) {
      const QString label = button->text();
      const qsizetype mark = label.indexOf(QLatin1Char('&'));
      if (mark >= 0 && mark + 1 < label.size() && label[mark + 1].toUpper() == letter) {
        button->click();
        return;
      }
    }
  }
  QDialog::keyPressEvent(event);
}

// Closing the box (system menu, Escape) ends it with 0 through reject().
std::int32_t MessageBoxDialog::runBox() { return exec(); }

void set_box_test_hook(BoxTestHook hook) { box_test_hook = std::move(hook); }

std::int32_t QtMessagePresenter::present(const BoxContent& box) {
  QApplication::beep();
  // Noted before the dialog opens, since the dialog then becomes the active window. It is null
  // when no window of the program is active, and the dialog then has no parent.
  const QPointer<QWidget> owner = QApplication::activeWindow();
  std::int32_t result = 0;
  {
    // The inner scope destroys the dialog before the owner is activated again.
    MessageBoxDialog dialog(box, owner);
    result = box_test_hook ? box_test_hook(dialog) : dialog.runBox();
  }
  // The window the box came from takes the focus back at once, so that its
  // focused field (and the field's hint on the help bar) is current again.
  if (owner && owner->isVisible() && QApplication::activeWindow() != owner) owner->activateWindow();
  return result;
}

void install_qt_presenter() {
  // Static because the presenter is handed over by address and has to outlive this call.
  static QtMessagePresenter presenter;
  install_presenter(&presenter);
}

}  // namespace tarn
