// A trained network as an ONNX model file.
#pragma once

#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"

namespace tarn_cli {

// Writes the loaded network to path; false (and why) when it cannot, also
// when this build has no ONNX support.
bool write_onnx_model(const tarn::NET_SETUP& setup, const tarn::NET_STORAGE& storage, const std::string& path,
                      std::string& why);

}  // namespace tarn_cli
