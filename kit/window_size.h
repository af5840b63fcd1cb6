// The least size of a window: what its layout needs, word-wrapped texts at
// their height for the least width included, and the help bar's line. Qt
// leaves windows whose layout holds such texts without a minimum; these
// keep one.
#pragma once

#include <QSize>

class QWidget;

namespace tarn {

// The size the window's layout needs at the least.
QSize layout_minimum_size(QWidget* window);

// Keeps the window's minimum size at layout_minimum_size (and at least at a
// minimum size it had before), again whenever its layout changes.
void keep_minimum_size(QWidget* window);

}  // namespace tarn
