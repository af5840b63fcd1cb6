/*
 * Exports a trained network as C source, as an ONNX model, or both. run_export loads the network,
 * closes its files and writes the requested formats only if loading showed no message box. As in
 * the other commands, the exit status comes from the number of boxes shown.
 */
#include "cli/export_command.h"

#include <cstdio>
#include <filesystem>

#include "cli/commands.h"
#include "cli/console_window.h"
#include "cli/onnx_export.h"
#include "core/c_export.h"
#include "core/load_sequence.h"
#include "core/message_box.h"
#include "core/net_storage.h"
#include "core/safe_save.h"

namespace fs = std::filesystem;

namespace tarn_cli {

namespace {

bool export_c(const tarn::NET_SETUP& setup, const tarn::NET_STORAGE& storage, const std::string& c_path,
              const std::string& name) {
  std::string why;
  if (!tarn::write_c_export(setup, storage, c_path, name, &why)) {
    tarn::error_box("Network Not Exported!\r\n%s", why.c_str());
    return false;
  }
  std::printf("C source written to %s, its header to %s\n", c_path.c_str(), tarn::c_header_path(c_path).c_str());
  return true;
}

}  // namespace

int run_export(const ExportOptions& options) {
  CountingPresenter presenter;
  tarn::PresenterGuard guard(presenter);
  const std::string network = fs::absolute(options.network).lexically_normal().string();
  const std::optional<std::string> c_path =
      options.c_path ? std::optional(fs::absolute(*options.c_path).lexically_normal().string()) : std::nullopt;
  const std::optional<std::string> onnx_path =
      options.onnx_path ? std::optional(fs::absolute(*options.onnx_path).lexically_normal().string()) : std::nullopt;

  tarn::NET_SETUP setup;
  tarn::setup_defaults(setup);
  tarn::NET_STORAGE storage;
  setup.network_path = network;
  // The directory is only recorded, not entered, so the current directory stays where the command
  // was started.
  setup.network_dir = fs::path(network).parent_path().string();
  setup.network_file = std::fopen(network.c_str(), "rb");
  if (!setup.network_file) {
    tarn::error_box("Cannot open network file %s!", network.c_str());
    return EXIT_REPORTED_ERROR;
  }
  std::optional<tarn::LoadFailure> failure = tarn::load_trained_network(setup, storage);
  // Closed before the result is checked, so that the failure path leaves no file open. Clearing
  // the pointers keeps free_storage from being handed closed files.
  std::fclose(setup.network_file);
  setup.network_file = nullptr;
  if (setup.error_history_file) std::fclose(setup.error_history_file);
  setup.error_history_file = nullptr;
  if (failure) {
    tarn::show_load_failure(*failure);
    return EXIT_REPORTED_ERROR;
  }
  // A load that had to report anything (a connection list it could not
  // read, say) is not what the user trained: nothing is exported.
  const bool loaded_whole = presenter.shown == 0;
  // The results of the two exports are independent: loaded_whole was fixed before either began, so
  // a failed C export does not keep the ONNX model from being written, though its box still makes
  // the status an error.
  if (loaded_whole && c_path) export_c(setup, storage, *c_path, options.c_name);
  if (loaded_whole && onnx_path) {
    std::string why;
    if (write_onnx_model(setup, storage, *onnx_path, why))
      std::printf("ONNX model written to %s\n", onnx_path->c_str());
    else
      tarn::error_box("Cannot Write ONNX Model %s!\r\n%s", onnx_path->c_str(), why.c_str());
  }
  tarn::free_storage(setup, storage);
  return presenter.shown > 0 ? EXIT_REPORTED_ERROR : EXIT_OK;
}

}  // namespace tarn_cli
