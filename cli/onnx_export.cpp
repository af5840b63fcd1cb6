#include "cli/onnx_export.h"

namespace tarn_cli {

bool write_onnx_model(const tarn::NET_SETUP& /*setup*/, const tarn::NET_STORAGE& /*storage*/,
                      const std::string& /*path*/, std::string& why) {
  why = "This build of tarn has no ONNX export";
  return false;
}

}  // namespace tarn_cli
