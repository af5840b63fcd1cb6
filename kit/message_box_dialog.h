// The on-screen form of MESSAGE_BOX: a modal box built in code with the
// title, icon, text and buttons of a BoxContent, sized and laid out in
// character cells, returning the chosen button's result code (0 when the box
// is closed without a button).
#pragma once

#include <QDialog>
#include <QRect>
#include <functional>
#include <vector>

#include "core/message_box.h"
#include "kit/cells.h"

class QFontMetrics;
class QKeyEvent;
class QPushButton;

namespace tarn {

struct BoxLayout {
  int width_cells = 0;
  int height_cells = 0;
  QSize pixels;
  QRect icon_rect;  // empty without an icon
  QRect text_rect;
  std::vector<QRect> button_rects;  // in the order of the set's buttons
};

// The cell rules: width from the widest text line, icon room and the
// buttons, at least 30 cells; height from the number of lines.
BoxLayout layout_box(const BoxContent& box, const QFontMetrics& metrics, CellSize cell);

// The text as shown: "\r" removed, lines broken at "\n".
QString box_display_text(const std::string& text);

class MessageBoxDialog : public QDialog {
 public:
  explicit MessageBoxDialog(const BoxContent& box, QWidget* parent = nullptr);

  const BoxContent& content() const { return box_; }
  const BoxLayout& boxLayout() const { return layout_; }
  // The buttons in the order they stand; each ends the box with its code.
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  QPushButton* button(const QString& label) const;  // e.g. "&Yes"
  // Shows the box modally and returns the result code.
  std::int32_t runBox();

 protected:
  // The marked letter of a label chooses its button, alone or with Alt.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  BoxContent box_;
  BoxLayout layout_;
  std::vector<QPushButton*> buttons_;
};

// Tests answer boxes through this hook: it receives each box, fully built
// but not shown, and returns the result code (it may click a button and
// return the box's result()). Passing an empty function restores the screen.
using BoxTestHook = std::function<std::int32_t(MessageBoxDialog&)>;
void set_box_test_hook(BoxTestHook hook);

// Presents every core box as a MessageBoxDialog, with the platform's beep.
class QtMessagePresenter : public MessagePresenter {
 public:
  std::int32_t present(const BoxContent& box) override;
};

// Makes QtMessagePresenter the presenter of every MESSAGE_BOX and error box.
void install_qt_presenter();

}  // namespace tarn
