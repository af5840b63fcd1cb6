// tarn export --onnx on the trained examples: the model passes the ONNX
// checker and, evaluated with numpy by tests/cli/onnx_eval.py, gives the
// outputs tarn recall writes for every pattern of the example's data file.
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/tarn_process.h"
#include "tests/support/file_text.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using tarn::testing::Result;

using tarn::testing::numbers_of;

// The lines of the text that hold something.
std::vector<std::string> filled_lines_of(const std::string& text) {
  std::vector<std::string> lines = tarn::testing::lines_of(text);
  std::erase(lines, std::string());
  return lines;
}

class OnnxExport : public tarn::testing::ScratchDirectory {
 protected:
  // Runs python with these arguments in the scratch directory.
  Result python_run(const std::string& py, const std::vector<std::string>& arguments) {
    return run(arguments, {.program = py});
  }

  // A python3 that has onnx and numpy: the one on PATH, else Debian's own
  // (where python3-onnx installs; a pyenv or venv python3 may come first).
  std::string python() {
    for (const char* candidate : {"python3", "/usr/bin/python3"})
      if (python_run(candidate, {"-c", "import onnx, numpy"}).status == 0) return candidate;
    return "";
  }

  // Copies an example, trains it and exports it; the model's summary from
  // the ONNX checker's run is left in summary.
  void train_and_export(const std::string& example, const std::string& connections, int seed) {
    fs::copy(fs::path(TARN_EXAMPLES_DIR) / example, dir / example, fs::copy_options::recursive);
    const fs::path net = dir / example / (example + ".net");
    if (!connections.empty()) {
      std::string text = tarn::testing::file_text(net);
      const std::size_t full = text.rfind("FULL");
      ASSERT_NE(full, std::string::npos);
      text.replace(full, 4, connections);
      std::ofstream(net, std::ios::binary) << text;
    }
    const Result train =
        run({"train", net.string(), "--seed", std::to_string(seed), "--quiet", "--save", "trained.net"});
    ASSERT_EQ(train.status, 0) << train.err;
    const Result exported = run({"export", "trained.net", "--onnx", "model.onnx"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find("ONNX model written to " + (dir / "model.onnx").string()), std::string::npos)
        << exported.out;
    EXPECT_EQ(exported.err, "");
  }

  // The ONNX checker (with shape inference) on the model, then its opset,
  // input and output shapes and, per weight matrix, where it holds zeros.
  std::string checked_summary(const std::string& py) {
    const std::string script =
        "import sys, onnx, numpy\n"
        "from onnx import numpy_helper\n"
        "m = onnx.load(sys.argv[1])\n"
        "onnx.checker.check_model(m, full_check=True)\n"
        "dims = lambda v: ','.join(d.dim_param or str(d.dim_value) for d in v.type.tensor_type.shape.dim)\n"
        "print('opset', [o.version for o in m.opset_import], 'inputs', dims(m.graph.input[0]), 'outputs', "
        "dims(m.graph.output[0]))\n"
        "for t in m.graph.initializer:\n"
        "    if t.name.startswith('weights_'):\n"
        "        print(t.name, 'zero at', numpy.argwhere(numpy_helper.to_array(t) == 0).tolist())\n";
    std::ofstream(dir / "check.py") << script;
    const Result check = python_run(py, {"check.py", "model.onnx"});
    EXPECT_EQ(check.status, 0) << check.err;
    return check.out;
  }

  // Every pattern of the data file through the model and through tarn recall.
  void expect_outputs_as_recall(const std::string& py, const std::string& data, int inputs, std::size_t patterns) {
    std::ofstream values(dir / "inputs.txt");
    for (const std::string& line : filled_lines_of(tarn::testing::file_text(dir / data))) {
      if (line[0] == '#') continue;
      const std::vector<double> row = numbers_of(line);
      ASSERT_GE(row.size(), static_cast<std::size_t>(inputs)) << line;
      std::istringstream fields(line);
      for (int i = 0; i < inputs; ++i) {
        std::string field;
        fields >> field;
        values << field << (i + 1 < inputs ? " " : "\n");
      }
    }
    values.close();
    const Result evaluated = python_run(py, {TARN_ONNX_EVAL, "model.onnx", "inputs.txt"});
    ASSERT_EQ(evaluated.status, 0) << evaluated.err;
    const Result recall = run({"recall", "trained.net", "--input", data, "--outputs", "recall.out"});
    ASSERT_EQ(recall.status, 0) << recall.err;

    const std::vector<std::string> model_lines = filled_lines_of(evaluated.out);
    const std::vector<std::string> recall_lines = filled_lines_of(tarn::testing::file_text(dir / "recall.out"));
    ASSERT_EQ(model_lines.size(), patterns);
    ASSERT_EQ(recall_lines.size(), patterns);
    for (std::size_t p = 0; p < patterns; ++p) {
      const std::vector<double> model = numbers_of(model_lines[p]);
      std::vector<double> recalled = numbers_of(recall_lines[p]);
      ASSERT_FALSE(recalled.empty());
      EXPECT_EQ(recalled.front(), static_cast<double>(p + 1));
      recalled.erase(recalled.begin());  // the pattern number
      ASSERT_EQ(model.size(), recalled.size()) << model_lines[p];
      for (std::size_t o = 0; o < model.size(); ++o) {
        // recall prints 6 decimals (off by up to 5e-7); it sums in float
        // products formed in double while the model runs float32 MatMul and
        // exp, a few float32 roundings apart: 1e-5 absolute covers both, and
        // 8 float32 epsilons of the value cover outputs scaled to a wider
        // target range.
        const double tolerance = 1e-5 + 8 * FLT_EPSILON * std::fabs(recalled[o]);
        EXPECT_NEAR(model[o], recalled[o], tolerance) << "pattern " << p + 1 << " output " << o + 1;
      }
    }
  }
};

// Without the ONNX libraries tarn says so and writes nothing.
TEST_F(OnnxExport, ABuildWithoutOnnxSaysSo) {
  if (TARN_WITH_ONNX) GTEST_SKIP() << "this tarn is built with the ONNX export";
  fs::copy(fs::path(TARN_EXAMPLES_DIR) / "xor", dir / "xor", fs::copy_options::recursive);
  ASSERT_EQ(run({"train", "xor/xor.net", "--iterations", "5", "--quiet", "--save", "trained.net"}).status, 0);
  const Result exported = run({"export", "trained.net", "--onnx", "model.onnx"});
  EXPECT_EQ(exported.status, 1);
  EXPECT_NE(exported.err.find("This build of tarn has no ONNX export"), std::string::npos) << exported.err;
  EXPECT_FALSE(fs::exists(dir / "model.onnx"));
}

// XOR, raw inputs and outputs, with one connection removed in each layer:
// those weights are zeros of the model.
TEST_F(OnnxExport, XorWithRemovedConnectionsRecallsAsTarn) {
  if (!TARN_WITH_ONNX) GTEST_SKIP() << "this tarn is built without the ONNX export";
  const std::string py = python();
  if (py.empty()) GTEST_SKIP() << "no python3 with onnx and numpy";
  // Layer 1 node 0 loses input 1; layer 2 node 0 loses hidden node 2.
  ASSERT_NO_FATAL_FAILURE(train_and_export("xor", "-30000\r\n2\r\n1 0 1\r\n2 0 2\r\n-30000", 3));
  const std::string summary = checked_summary(py);
  EXPECT_EQ(summary,
            "opset [13] inputs N,2 outputs N,1\n"
            "weights_1 zero at [[1, 0]]\n"
            "weights_2 zero at [[2, 0]]\n");
  expect_outputs_as_recall(py, "xor/xor.dat", 2, 4);
}

// Iris: inputs normalised into 0.15 .. 0.85 and outputs scaled back to the
// targets' ranges.
TEST_F(OnnxExport, NormalisedIrisRecallsAsTarn) {
  if (!TARN_WITH_ONNX) GTEST_SKIP() << "this tarn is built without the ONNX export";
  const std::string py = python();
  if (py.empty()) GTEST_SKIP() << "no python3 with onnx and numpy";
  ASSERT_NO_FATAL_FAILURE(train_and_export("iris", "", 1));
  const std::string summary = checked_summary(py);
  EXPECT_EQ(summary,
            "opset [13] inputs N,4 outputs N,3\n"
            "weights_1 zero at []\n"
            "weights_2 zero at []\n");
  expect_outputs_as_recall(py, "iris/iris.dat", 4, 150);
}

}  // namespace
