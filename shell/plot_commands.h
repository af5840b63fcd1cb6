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

// The plot commands of the training run window's menu.
inline constexpr int TRAIN_PLOT_TRAINING_ERROR = 13021;
inline constexpr int TRAIN_PLOT_ETA = 13022;
inline constexpr int TRAIN_PLOT_SCATTER = 13023;
inline constexpr int TRAIN_PLOT_OUTPUTS = 13024;
inline constexpr int TRAIN_PLOT_INPUTS = 13025;
inline constexpr int TRAIN_PLOT_ERRORS = 13026;
inline constexpr int TRAIN_PLOT_TEST_ERROR = 13027;
inline constexpr int TRAIN_PLOT_BOTH_ERRORS = 13028;

// The plot commands of the recall run window's menu.
inline constexpr int RECALL_PLOT_SCATTER = 15021;
inline constexpr int RECALL_PLOT_OUTPUTS = 15022;
inline constexpr int RECALL_PLOT_INPUTS = 15023;

// Runs a plot command of the training run window (TRAIN_PLOT_...). halt is
// called once the command is accepted, before its dialogs and plots. The
// owner is brought to the front again afterwards. False for a number that
// is not a plot command.
bool runTrainingPlotCommand(int command, NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns, QWidget* owner,
                            const std::function<void()>& halt = {});

// Runs a plot command of the recall run window (RECALL_PLOT_...).
bool runRecallPlotCommand(int command, NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns, QWidget* owner);

// The plot of a command of either window for a node the caller has chosen
// already (0: every node in turn), in plot windows; for windows that ask
// their own questions. False for a number that is not a plot command.
bool showRunPlot(int command, int node, NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns);

}  // namespace tarn
