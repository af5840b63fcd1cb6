// tarn export: a trained network as C source (and, where the build has it,
// as an ONNX model).
#pragma once

#include <optional>
#include <string>

namespace tarn_cli {

struct ExportOptions {
  std::string network;
  std::optional<std::string> c_path;     // FILE.c; the header goes beside it as FILE.h
  std::string c_name = "tarn_recall";    // the C function's name
  std::optional<std::string> onnx_path;  // FILE.onnx
};

int run_export(const ExportOptions& options);

}  // namespace tarn_cli
