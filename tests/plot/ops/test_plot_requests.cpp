// Per-node plot requests: every node in turn with the question between two
// plots, a single node, node numbers out of range.
#include <gtest/gtest.h>

#include "core/message_box.h"
#include "tests/plot/ops/plot_ops_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Checks which plots a request shows and when it stops to ask. A ScriptedPresenter supplies the
// answers and keeps the boxes shown, while a PlotRecorder keeps the plots, so each test compares
// the two. The guard is set up before the request is made.
std::vector<std::string> titles(const PlotRecorder& recorder) {
  std::vector<std::string> result;
  for (const PlotCopy& plot : recorder.plots) result.push_back(plot.title);
  return result;
}

}  // namespace

TEST(PlotRequests, EveryNodeAskingBetweenPlotsUntilNo) {
  PlotRun run;
  ScriptedPresenter boxes;
  PresenterGuard guard(boxes);
  // Yes after node 1 leads to node 2, and No after node 2 ends the request, so the third output
  // node is not plotted.
  boxes.answers = {RESULT_YES, RESULT_NO};
  PlotRecorder recorder;
  PlotOutputs(run.setup, run.storage, run.patterns, 0, recorder.shower());
  EXPECT_EQ(titles(recorder),
            (std::vector<std::string>{"Output Node 1 - Targets/Network Outputs vs Input Sequence Number",
                                      "Output Node 2 - Targets/Network Outputs vs Input Sequence Number"}));
  ASSERT_EQ(boxes.shown.size(), 2U);
  for (const BoxContent& box : boxes.shown) {
    EXPECT_EQ(box.title, "Next Plot");
    EXPECT_EQ(box.text, "Continue to next Plot?");
    EXPECT_EQ(box.icon, BoxIcon::QUESTION);
    EXPECT_EQ(box.buttons, BUTTON_YES | BUTTON_NO);
  }
}

TEST(PlotRequests, AnyAnswerButNoGoesOnAndTheLastPlotAsksNothing) {
  PlotRun run;
  ScriptedPresenter boxes;
  PresenterGuard guard(boxes);
  // Closing the box counts as going on. Three plots have two gaps between them, so two answers are
  // enough.
  boxes.answers = {RESULT_CLOSED, RESULT_YES};
  PlotRecorder recorder;
  PlotOutputErrors(run.setup, run.storage, run.patterns, 0, recorder.shower());
  ASSERT_EQ(recorder.plots.size(), 3U);
  EXPECT_EQ(boxes.shown.size(), 2U);
  EXPECT_EQ(recorder.plots[2].series[0].legend_name, std::optional<std::string>("Training Errors - Node 3"));
}

TEST(PlotRequests, OneNodeOrTheNearestNodeWithoutQuestion) {
  struct Case {
    int requested;
    const char* title;
  };
  // The run has two inputs, so 7 is limited to node 2 and -2 to node 1. A request of 0 would show
  // both and ask in between.
  for (const Case& c : {Case{7, "Input Node 2"}, Case{-2, "Input Node 1"}, Case{2, "Input Node 2"}}) {
    PlotRun run;
    ScriptedPresenter boxes;
    PresenterGuard guard(boxes);
    PlotRecorder recorder;
    PlotInputs(run.setup, run.storage, run.patterns, c.requested, recorder.shower());
    EXPECT_EQ(titles(recorder), std::vector<std::string>{c.title}) << c.requested;
    EXPECT_TRUE(boxes.shown.empty()) << c.requested;
  }
}

TEST(PlotRequests, ScatterIsOnePlot) {
  PlotRun run;
  ScriptedPresenter boxes;
  PresenterGuard guard(boxes);
  PlotRecorder recorder;
  PlotScatter(run.setup, run.storage, run.patterns, recorder.shower());
  ASSERT_EQ(recorder.plots.size(), 1U);
  EXPECT_TRUE(boxes.shown.empty());
}
