/*
 * Turns a network held in memory into an ONNX graph and saves it as one file. The graph is a
 * chain: optional input scaling, then a matrix product, a bias and a sigmoid per layer, then
 * optional scaling back to the target ranges. Ranges, layer shapes and values are checked on the
 * way, and the file is written only at the end, so a refused network leaves the destination alone.
 * Without TARN_WITH_ONNX the same function exists but only reports that the build cannot export.
 */
#include "cli/onnx_export.h"

#ifdef TARN_WITH_ONNX

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include <onnx/onnx_pb.h>

#include "core/safe_save.h"
#include "core/version.h"

namespace tarn_cli {

namespace {

// Opset 13 belongs to IR version 7; a fixed version keeps the file readable
// by runtimes older than the ONNX library this was built with.
constexpr std::int64_t OPSET = 13;
constexpr std::int64_t IR_VERSION = 7;

// Looks at the first count values only, and count must not exceed the size of the vector. For the
// ranges, the size test at the start of write_onnx_model has to come first.
bool all_finite(const std::vector<float>& values, std::size_t count) {
  return std::all_of(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count),
                     [](float v) { return std::isfinite(v); });
}

// Printable ASCII only: protobuf strings are read back as UTF-8.
std::string printable(const std::string& text) {
  // Works byte by byte, so a letter that takes two bytes in UTF-8 becomes two question marks.
  std::string safe;
  for (char c : text) safe += (c >= 0x20 && c < 0x7f) ? c : '?';
  return safe;
}

// Stores a constant of the graph. The product of dims has to equal the number of values, laid out
// row by row; empty dims make a scalar, which ONNX broadcasts over a whole tensor.
void add_tensor(onnx::GraphProto& graph, const std::string& name, const std::vector<std::int64_t>& dims,
                const std::vector<float>& values) {
  onnx::TensorProto* tensor = graph.add_initializer();
  tensor->set_name(name);
  tensor->set_data_type(onnx::TensorProto::FLOAT);
  for (std::int64_t d : dims) tensor->add_dims(d);
  tensor->mutable_float_data()->Add(values.begin(), values.end());
}

// Appends an operator with one output, using the output's name for the node too. ONNX wants each
// output name once and each node after those it reads from, so the order of the calls matters. An
// empty b makes an operator with a single input, such as Sigmoid.
void add_node(onnx::GraphProto& graph, const std::string& op, const std::string& a, const std::string& b,
              const std::string& out) {
  onnx::NodeProto* node = graph.add_node();
  node->set_name(out);
  node->set_op_type(op);
  node->add_input(a);
  if (!b.empty()) node->add_input(b);
  node->add_output(out);
}

// A float tensor [N, width] with the symbolic batch dimension N.
void describe(onnx::ValueInfoProto* value, const std::string& name, int width) {
  value->set_name(name);
  onnx::TypeProto_Tensor* tensor = value->mutable_type()->mutable_tensor_type();
  tensor->set_elem_type(onnx::TensorProto::FLOAT);
  tensor->mutable_shape()->add_dim()->set_dim_param("N");
  tensor->mutable_shape()->add_dim()->set_dim_value(width);
}

}  // namespace

// Builds the chain with value as the link: it holds the name of the tensor the next step reads.
// Each failure sets why before returning false.
bool write_onnx_model(const tarn::NET_SETUP& setup, const tarn::NET_STORAGE& storage, const std::string& path,
                      std::string& why) {
  const int inputs = setup.input_nodes();
  const int outputs = setup.output_nodes();
  const bool normalised_inputs = setup.normalize_inputs != 0;
  const bool normalised_outputs = setup.normalize_targets == 1;
  // Ranges are required only where the matching normalisation is on; otherwise the vectors may be
  // empty, because nothing below reads them.
  const bool ranges_held = (!normalised_inputs || (storage.input_min.size() >= static_cast<std::size_t>(inputs) &&
                                                   storage.input_max.size() >= static_cast<std::size_t>(inputs))) &&
                           (!normalised_outputs || (storage.target_min.size() >= static_cast<std::size_t>(outputs) &&
                                                    storage.target_max.size() >= static_cast<std::size_t>(outputs)));
  if (!ranges_held || storage.layers.size() != static_cast<std::size_t>(setup.layer_count)) {
    why = "The network's ranges or layers are not loaded";
    return false;
  }
  // Starts at 1 because layer 0 is the input layer and has no incoming weights.
  for (std::size_t m = 1; m < storage.layers.size(); ++m)
    if (!all_finite(storage.layers[m].weights.values, storage.layers[m].weights.values.size())) {
      why = "The network holds a weight that is not a finite number";
      return false;
    }
  if ((normalised_inputs && (!all_finite(storage.input_min, static_cast<std::size_t>(inputs)) ||
                             !all_finite(storage.input_max, static_cast<std::size_t>(inputs)))) ||
      (normalised_outputs && (!all_finite(storage.target_min, static_cast<std::size_t>(outputs)) ||
                              !all_finite(storage.target_max, static_cast<std::size_t>(outputs))))) {
    why = "The network holds a range that is not a finite number";
    return false;
  }

  onnx::ModelProto model;
  model.set_ir_version(IR_VERSION);
  model.set_producer_name("TARN");
  model.set_producer_version(tarn::version_text());
  onnx::OperatorSetIdProto* opset = model.add_opset_import();
  opset->set_domain("");
  opset->set_version(OPSET);
  // Layer sizes joined by dashes, for example "4-3-1" for four inputs, three hidden nodes and one
  // output.
  std::string shape;
  for (int i = 0; i < setup.layer_count; ++i) {
    if (i > 0) shape += '-';
    shape += std::to_string(setup.layers[i].node_count);
  }
  model.set_doc_string(printable(setup.network_name) + " (" + shape + "), exported by " + tarn::version_text());

  onnx::GraphProto& graph = *model.mutable_graph();
  graph.set_name("tarn");
  describe(graph.add_input(), "inputs", inputs);
  describe(graph.add_output(), "outputs", outputs);

  const int last_layer = setup.layer_count - 1;
  std::string value = "inputs";
  // Inputs scaled into 0.15 .. 0.85 by the training ranges, in the order
  // recall computes it: (x - min) / (max - min) * 0.7 + 0.15.
  if (normalised_inputs) {
    // With a minimum of 10 and a maximum of 20, an input of 15 becomes 5, then 0.5, then 0.35 and
    // finally 0.5. Minimum and span have one entry per input and are broadcast over the N
    // patterns.
    std::vector<float> minimum(storage.input_min.begin(), storage.input_min.begin() + inputs);
    std::vector<float> span(static_cast<std::size_t>(inputs));
    for (int i = 0; i < inputs; ++i)
      span[static_cast<std::size_t>(i)] =
          storage.input_max[static_cast<std::size_t>(i)] - minimum[static_cast<std::size_t>(i)];
    add_tensor(graph, "input_min", {inputs}, minimum);
    add_tensor(graph, "input_span", {inputs}, span);
    add_tensor(graph, "input_scale", {}, {0.7f});
    add_tensor(graph, "input_offset", {}, {0.15f});
    add_node(graph, "Sub", value, "input_min", "inputs_shifted");
    add_node(graph, "Div", "inputs_shifted", "input_span", "inputs_unit");
    add_node(graph, "Mul", "inputs_unit", "input_scale", "inputs_scaled");
    add_node(graph, "Add", "inputs_scaled", "input_offset", "inputs_normalised");
    value = "inputs_normalised";
  }

  // Each layer: logistic(x W + b), W [sending, nodes] the transposed weight
  // rows without their bias column; removed connections stay zero weights.
  for (int m = 1; m <= last_layer; ++m) {
    const tarn::LAYER_ARRAYS& layer = storage.layers[static_cast<std::size_t>(m)];
    const int nodes = setup.layers[m].node_count;
    const int sending = setup.layers[m - 1].node_count;
    // The extra column holds the bias weight. The shape is checked before any element is read,
    // since the loops below index by the node counts of the setup.
    if (layer.weights.rows != nodes || layer.weights.columns != sending + 1) {
      why = "The network's weights are not loaded";
      return false;
    }
    // The mask counts only if it has the shape of the weights; otherwise all connections are taken
    // as present.
    const bool masked = layer.connection_mask.rows == nodes && layer.connection_mask.columns == sending + 1;
    std::vector<float> weights(static_cast<std::size_t>(sending) * static_cast<std::size_t>(nodes));
    std::vector<float> bias(static_cast<std::size_t>(nodes));
    for (int j = 0; j < nodes; ++j) {
      for (int i = 0; i < sending; ++i) {
        const bool removed = masked && layer.connection_mask.at(j, i) == 0.0f;
        // Swaps rows and columns: with 2 sending nodes and 3 receiving ones, the weight from i = 1
        // to j = 2 lands at 1 * 3 + 2 = 5.
        weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(nodes) + static_cast<std::size_t>(j)] =
            removed ? 0.0f : layer.weights.at(j, i);
      }
      bias[static_cast<std::size_t>(j)] = layer.weights.at(j, sending);
    }
    // The layer number in each name keeps the names unique across layers.
    const std::string n = std::to_string(m);
    add_tensor(graph, "weights_" + n, {sending, nodes}, weights);
    add_tensor(graph, "bias_" + n, {nodes}, bias);
    add_node(graph, "MatMul", value, "weights_" + n, "products_" + n);
    add_node(graph, "Add", "products_" + n, "bias_" + n, "net_" + n);
    // The last tensor of the graph has to be called "outputs", as declared above. The last sigmoid
    // takes that name only when no scaling back follows; otherwise the final Add below takes it.
    value = (m == last_layer && !normalised_outputs) ? "outputs" : "values_" + n;
    add_node(graph, "Sigmoid", "net_" + n, "", value);
  }

  // Outputs back into the targets' ranges: min + (v - 0.15) / 0.7 * (max - min).
  if (normalised_outputs) {
    // The reverse of the input scaling: with a target range of 10 to 20, a network value of 0.5
    // becomes 0.35, then 0.5, then 5 and finally 15.
    std::vector<float> minimum(storage.target_min.begin(), storage.target_min.begin() + outputs);
    std::vector<float> span(static_cast<std::size_t>(outputs));
    for (int i = 0; i < outputs; ++i)
      span[static_cast<std::size_t>(i)] = static_cast<float>(
          static_cast<double>(storage.target_max[static_cast<std::size_t>(i)]) - minimum[static_cast<std::size_t>(i)]);
    add_tensor(graph, "target_min", {outputs}, minimum);
    add_tensor(graph, "target_span", {outputs}, span);
    add_tensor(graph, "output_offset", {}, {0.15f});
    add_tensor(graph, "output_scale", {}, {0.7f});
    add_node(graph, "Sub", value, "output_offset", "outputs_shifted");
    add_node(graph, "Div", "outputs_shifted", "output_scale", "outputs_unit");
    add_node(graph, "Mul", "outputs_unit", "target_span", "outputs_spread");
    add_node(graph, "Add", "outputs_spread", "target_min", "outputs");
  }

  // Protobuf cannot serialise a message above this size, so the limit is tested first to give a
  // clear reason.
  if (model.ByteSizeLong() > static_cast<std::size_t>(INT_MAX)) {
    why = "The network is too large for one ONNX file (2 GB at most)";
    return false;
  }
  std::string bytes;
  if (!model.SerializeToString(&bytes)) {
    why = "The model could not be serialised";
    return false;
  }
  // The model is already complete in memory here. A short write makes the callback return false,
  // which tells save_atomically that the save failed.
  return tarn::save_atomically(
      path, [&bytes](std::FILE* file) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); },
      &why);
}

}  // namespace tarn_cli

#else

namespace tarn_cli {

// Keeps the signature of the full version, so callers compile and link unchanged and learn of the
// absence at run time through why.
bool write_onnx_model(const tarn::NET_SETUP& /*setup*/, const tarn::NET_STORAGE& /*storage*/,
                      const std::string& /*path*/, std::string& why) {
  why = "This build of tarn has no ONNX export";
  return false;
}

}  // namespace tarn_cli

#endif
