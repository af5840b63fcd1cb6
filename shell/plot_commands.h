// The plot commands of the run windows: one entry point per window, covering
// every plot command number of its menu with the checks and questions that
// come before a plot (enough iterations, more than one pattern, which node).
#pragma once

#include <functional>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"

class QWidget;

namespace tarn {

// Runs a plot command of the training run window (13021 .. 13028). halt is
// called once the command is accepted, before its dialogs and plots. The
// owner is brought to the front again afterwards. False for a number that
// is not a plot command.
bool runTrainingPlotCommand(int command, NET_SETUP& setup, NET_STORAGE& storage,
                            PATTERN_SET& patterns, QWidget* owner,
                            const std::function<void()>& halt = {});

// Runs a plot command of the recall run window (15021 .. 15023).
bool runRecallPlotCommand(int command, NET_SETUP& setup, NET_STORAGE& storage,
                          PATTERN_SET& patterns, QWidget* owner);

// The plot of a command of either window for a node the caller has chosen
// already (0: every node in turn), in plot windows; for windows that ask
// their own questions. False for a number that is not a plot command.
bool showRunPlot(int command, int node, NET_SETUP& setup, NET_STORAGE& storage,
                 PATTERN_SET& patterns);

}  // namespace tarn
