/*
 * Maps field numbers to the one-line hints of the help bar by searching two fixed tables. The
 * tables are separate because a number can mean different things in each: 31 gives the product
 * banner in table A and the input file hint in table B. MainMenuHelp also remembers the last menu
 * row in last_menu_index, which is shared by all windows and has to be reset when a new main
 * window begins.
 */
#include "kit/help_texts.h"

#include <array>
#include <utility>

#include "core/version.h"
#include "kit/help_bar.h"

namespace tarn {

namespace {

struct HintRow {
  int field;
  const char* text;
};

// Rows are found by their field number, so their order is free, but a repeated number would only
// ever yield its first row. The array size has to match the number of rows: a larger size adds
// zeroed rows, and field 0 would then answer with the banner instead of an empty text.
constexpr std::array<HintRow, 60> TABLE_A = {{
    // Training setup window
    {1, "Set the NAME for this network (F1 HELP)."},
    {2, "Set the number of layers (Input+Output+Hidden layers) (F1 HELP)."},
    {3, "Set the number of nodes in input layer (=no. of inputs - F1 HELP)."},
    {4, "Set the number of nodes in output layer (=no. of targets - F1 HELP)."},
    {5, "Set the number of nodes in hidden layer (F1 HELP)"},
    {6, "Set the max iterations for training run (F1 HELP)."},
    {7, "Set the iteration to begin Tarn Learn Rate Control (F1 HELP)."},
    {9, "Set learning rate coefficient, ETA (F1 HELP)."},
    {10, "Set momentum factor, ALPHA (F1 HELP)."},
    {11, "Set screen reporting rate (F1 HELP)."},
    {12, "Set the Auto-Save rate for storing network (F1 HELP)."},
    {13, "Randomize/Initialize weights (F1 HELP)."},
    {22, "Select OK to begin training (F1 HELP)."},
    {23, "Cancel - do not save and return to main menu (F1 HELP)."},
    {14, "Select input node training file (F2 - browse selected file)."},
    {17, "Select target/output node training file (F2 - browse selected file)."},
    {18, "Normalize target data (F1 HELP)."},
    {15, "Normalize input data (F1 HELP)."},
    {16, "Set the column to begin reading input node values (F1 HELP)."},
    {19, "Set the column to begin reading target values (F1 HELP)."},
    {8, "Set FAST-Prop coefficient (F1 HELP)."},
    {20, "Set test set starting sequence No. (F1 HELP)."},
    {21, "Set test set ending sequence No. (F1 HELP)."},
    {96, "Edit network connections (F1 HELP)."},
    {97, "Set learn rate min value for LRC (F1 HELP)."},
    {98, "Set learn rate max value for LRC (F1 HELP)."},
    // File selection window
    {94, "Type in a filename or file mask (e.g. *.dat, *.* etc.)."},
    {92, "Select a new drive."},
    {91, "Select a new directory."},
    {93, "Select a file."},
    {90, "Select OK to use selected file name."},
    {89, "Select Cancel to abort file operation."},
    // Connection editor
    {87, "Set network connections (F1 HELP)."},
    {88, "Do not change network connection information (F1 HELP)."},
    {24, "Set FROM LAYER for connection to remove (F1 HELP)."},
    {25, "Set FROM NODE for connection to remove (F1 HELP)."},
    {26, "Set TO NODE for connection to remove (F1 HELP)."},
    {27, "Remove indicated connection (F1 HELP)."},
    {28, "Add connection from list (F1 HELP)."},
    {29, "Add selected connection (F1 HELP)."},
    // Recall setup window
    {73, "Select OK to do network recall (F1 HELP)."},
    {74, "Cancel - return to main menu (F1 HELP)."},
    {68, "Recall mode (F1 HELP)"},
    {69, "Select input node data file (F2 - browse selected file)"},
    {70, "Set the column to begin reading input node values (F1 HELP)."},
    {71, "Select target/output node data file (OPTIONAL) (F2 - browse selected file)."},
    {72, "Set the column to begin reading target values (F1 HELP)."},
    // Recall run window
    {75, "Recall computations complete."},
    {76, "Save network outputs or exit (F1 HELP)."},
    {77, "Save network outputs (F1 HELP)."},
    {78, "Exit Tarn."},
    {79, "Go to main window (F1 HELP)."},
    {80, "Plot network inputs/outputs (F1 HELP)."},
    {81, "Plot outputs/targets in scatter format (F1 HELP)."},
    {82, "Plot outputs/targets in sequential format (F1 HELP)."},
    {83, "Plot inputs in sequential format (F1 HELP)."},
    {84, "Browse network outputs (F1 HELP)"},
    {85, "Browse error per node info (F1 HELP)."},
    {86, "Browse network output (F1 HELP)."},
    // The product banner line (no fixed text)
    {31, nullptr},
}};

// A row's position is the index that main_menu_hint returns, so field 34 has index 1.
constexpr std::array<HintRow, 3> TABLE_B = {{
    {31, "Select TARN input file or exit."},
    {34, "Select TARN TRAIN or RECALL run modes."},
    {37, "Help with TARN."},
}};

// The start value -1 equals neither a row index (0 to 2) nor NO_MENU_HINT, so the first hint after
// a reset is set on the bar.
int last_menu_index = -1;

}  // namespace

QString product_banner() {
  return QString::fromLatin1(version_text()) +
         QStringLiteral(" - layered feed-forward neural networks trained by back-propagation");
}

// A row with a null text stands for the banner, which is built at run time and so cannot be in the
// constexpr table. A number without a row gives a null string.
QString help_text_a(int field) {
  for (const HintRow& row : TABLE_A)
    if (row.field == field) return row.text ? QString::fromLatin1(row.text) : product_banner();
  return QString();
}

MenuHint main_menu_hint(int field) {
  for (std::size_t i = 0; i < TABLE_B.size(); ++i)
    if (TABLE_B[i].field == field) return {static_cast<int>(i), QString::fromLatin1(TABLE_B[i].text)};
  return {NO_MENU_HINT, product_banner()};
}

// Without a bar nothing is remembered, so the row is still set once a bar exists. Numbers without
// a row share index 999: moving from field 35 to 36 leaves the bar as it is, while moving from 34
// to 35 brings the banner.
void MainMenuHelp(QWidget* window, int field) {
  HELP_BAR* bar = HELP_BAR::of(window);
  if (!bar) return;
  const MenuHint hint = main_menu_hint(field);
  if (hint.index != last_menu_index) bar->setText(hint.text);
  last_menu_index = hint.index;
}

// The remembered row outlives the window it was shown in. Without this call, a new window whose
// first hint has the same row would keep its initial bar text.
void reset_main_menu_help() { last_menu_index = -1; }

}  // namespace tarn
