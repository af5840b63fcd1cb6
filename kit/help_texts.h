// The one-line hints of the help bar, keyed by the field numbers that the
// data file gives its objects: table A for every window's fields (shown when
// a field gains focus) and table B for the main window's menu.
#pragma once

#include <QString>

class QWidget;

namespace tarn {

// The product title line the main window's help bar shows by default.
QString product_banner();

// Table A: the hint for a field number, empty when the number has none.
QString help_text_a(int field);

// Table B: the row index and hint for a menu field number; a number without
// a row gives the product banner line and index 999.
struct MenuHint {
  int index;
  QString text;
};
inline constexpr int NO_MENU_HINT = 999;
MenuHint main_menu_hint(int field);

// Sets the main window's help bar to the hint of the menu field that is
// current, but only when its row differs from the row set last time (so
// that a step text stays up while the same object stays current).
void MainMenuHelp(QWidget* window, int field);
// Forgets the row set last time (a new main window starts afresh).
void reset_main_menu_help();

}  // namespace tarn
