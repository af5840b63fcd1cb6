/*
 * Turns menu command numbers into plots in two layers. The training and recall entry points check
 * that the plot is possible, ask for a node where one is needed and call showRunPlot, which picks
 * the plotting routine and hands it ShowPlot for display. The entry points' result tells whether
 * the number was a plot command, not whether a plot appeared: a refusal or a cancelled question
 * returns true as well.
 */
#include "shell/plot_commands.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "core/message_box.h"
#include "core/text_lines.h"
#include "kit/data_enter.h"
#include "plot/plot_operations.h"
#include "shell/plot_window.h"

namespace tarn {

namespace {

// The empty result doubles as the test for "not a history plot"; the recall commands all give it.
std::optional<HistoryKind> history_kind(int command) {
  switch (command) {
    case TRAIN_PLOT_TRAINING_ERROR: return HistoryKind::training_error;
    case TRAIN_PLOT_TEST_ERROR: return HistoryKind::test_error;
    case TRAIN_PLOT_BOTH_ERRORS: return HistoryKind::both_errors;
    case TRAIN_PLOT_ETA: return HistoryKind::learning_rate;
    default: return std::nullopt;
  }
}

bool plots_outputs(int command) { return command == TRAIN_PLOT_OUTPUTS || command == RECALL_PLOT_OUTPUTS; }
bool plots_inputs(int command) { return command == TRAIN_PLOT_INPUTS || command == RECALL_PLOT_INPUTS; }

// The node a per-node plot shows (0: every node), or nothing when the plot
// is refused or cancelled.
std::optional<int> ask_plot_node(int command, const NET_SETUP& setup, const PATTERN_SET& patterns,
                                 BoxIcon refusal_icon) {
  if (patterns.pattern_count == 1) {
    MESSAGE_BOX("Plot Error!", refusal_icon, BUTTON_OK, "Need more than 1 point for plotting!").run();
    return std::nullopt;
  }
  // Whatever is not an input plot is counted by output nodes, TRAIN_PLOT_ERRORS included.
  const bool inputs = plots_inputs(command);
  const int nodes = inputs ? setup.input_nodes() : setup.output_nodes();
  // With a single node there is nothing to choose, so the question is skipped and 0 covers that
  // node.
  if (nodes <= 1) return 0;
  // Only an explicit No leads to the node prompt; any other result of the box plots every node.
  if (MESSAGE_BOX(inputs ? "Plot Input Values" : "Plot Output/Target Values", BoxIcon::QUESTION, BUTTON_YES | BUTTON_NO,
                  "%s", inputs ? "Plot all input nodes?" : "Plot all output nodes?")
          .run() != RESULT_NO)
    return 0;
  QString answer;
  {
    DATA_ENTER prompt(QStringLiteral("Enter Node Value:"));
    answer = prompt.run();
  }
  // Empty cancels the plot, whereas "abc" reads as 0 and therefore plots every node.
  if (answer.isEmpty()) return std::nullopt;
  // A decimal integer; text without one reads as 0.
  return clamp_to_int32(leading_integer(answer.toStdString()));
}

void bring_to_front(QWidget* owner) {
  if (!owner) return;
  // Enabled first, since a disabled window takes no input even when it is in front.
  owner->setEnabled(true);
  owner->raise();
  owner->activateWindow();
}

}  // namespace

// Makes no checks of its own. The history and scatter plots ignore node, so callers pass 0 for
// them.
bool showRunPlot(int command, int node, NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) {
  if (const std::optional<HistoryKind> kind = history_kind(command)) {
    PlotErrorHistory(setup, *kind, ShowPlot);
  } else if (command == TRAIN_PLOT_SCATTER || command == RECALL_PLOT_SCATTER) {
    PlotScatter(setup, storage, patterns, ShowPlot);
  } else if (command == TRAIN_PLOT_ERRORS) {
    PlotOutputErrors(setup, storage, patterns, node, ShowPlot);
  } else if (plots_outputs(command)) {
    PlotOutputs(setup, storage, patterns, node, ShowPlot);
  } else if (plots_inputs(command)) {
    PlotInputs(setup, storage, patterns, node, ShowPlot);
  } else {
    return false;
  }
  return true;
}

bool runTrainingPlotCommand(int command, NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns, QWidget* owner,
                            const std::function<void()>& halt) {
  if (history_kind(command)) {
    // 2 iterations are refused and 3 is the first count that passes. The refusal returns before
    // halt is called.
    if (setup.iterations_done < 3) {
      MESSAGE_BOX("PLOT MESSAGE", BoxIcon::EXCLAMATION, BUTTON_OK, "Must have more than 2 iterations\r\nfor this plot!")
          .run();
      return true;
    }
    // halt defaults to an empty function, and calling an empty std::function throws, hence the
    // test.
    if (halt) halt();
    showRunPlot(command, 0, setup, storage, patterns);
  } else if (command == TRAIN_PLOT_SCATTER) {
    if (halt) halt();
    showRunPlot(command, 0, setup, storage, patterns);
  } else if (command == TRAIN_PLOT_OUTPUTS || command == TRAIN_PLOT_INPUTS || command == TRAIN_PLOT_ERRORS) {
    // Called before the node question, so the run has been halted even if the user then cancels.
    if (halt) halt();
    const std::optional<int> node = ask_plot_node(command, setup, patterns, BoxIcon::ASTERISK);
    if (!node) return true;
    showRunPlot(command, *node, setup, storage, patterns);
  } else {
    return false;
  }
  bring_to_front(owner);
  return true;
}

bool runRecallPlotCommand(int command, NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns, QWidget* owner) {
  if (command == RECALL_PLOT_SCATTER) {
    // Only the scatter plot depends on targets; output and input plots go ahead without this test.
    if (patterns.targets_present != 1) {
      MESSAGE_BOX("Not Available!", BoxIcon::EXCLAMATION, BUTTON_OK, "Option Requires Targets!").run();
      return true;
    }
    showRunPlot(command, 0, setup, storage, patterns);
  } else if (command == RECALL_PLOT_OUTPUTS || command == RECALL_PLOT_INPUTS) {
    const std::optional<int> node = ask_plot_node(command, setup, patterns, BoxIcon::EXCLAMATION);
    if (!node) return true;
    showRunPlot(command, *node, setup, storage, patterns);
  } else {
    return false;
  }
  bring_to_front(owner);
  return true;
}

}  // namespace tarn
