/*
 * Turns a network held in memory into C source text for a function that recalls one pattern, plus
 * a matching header, and writes both to disk. c_export_source refuses non-finite values, then
 * appends to one string in the order a C compiler needs: constant arrays, two static helpers, the
 * function that uses them. The name is pasted in as given, so it must already pass
 * valid_c_identifier. write_c_export builds both texts before it touches a file, so a refused
 * network leaves nothing written.
 */
#include "core/c_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/reports.h"
#include "core/safe_save.h"
#include "core/version.h"

namespace tarn {

namespace {

constexpr const char* C_KEYWORDS[] = {
    "auto",     "break",  "case",     "char",   "const",  "continue", "default",   "do",     "double",  "else",
    "enum",     "extern", "float",    "for",    "goto",   "if",       "inline",    "int",    "long",    "register",
    "restrict", "return", "short",    "signed", "sizeof", "static",   "struct",    "switch", "typedef", "union",
    "unsigned", "void",   "volatile", "while",  "_Bool",  "_Complex", "_Imaginary"};

// A float constant that reads back as the very same float.
std::string float_constant(float value) {
  // Nine significant digits identify a 32-bit float uniquely. The value must be finite, which
  // c_export_source checks first: "inf" would come out as "inf.0f".
  std::string text = formatted("%.9g", static_cast<double>(value));
  // A whole value prints without a point, and "1f" is not a C constant, so 1 becomes "1.0f";
  // "1e+10" is already a floating form and only gets its suffix.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text + "f";
}

// Text that may stand inside a C comment: printable, and neither its end
// nor the start of another.
std::string comment_text(const std::string& text) {
  std::string safe;
  for (char c : text) {
    const char shown = (c >= 0x20 && c < 0x7f) ? c : '?';
    if (!safe.empty() && ((shown == '/' && safe.back() == '*') || (shown == '*' && safe.back() == '/'))) safe += ' ';
    safe += shown;
  }
  return safe;
}

// True for an empty vector, so ranges that hold no values pass.
bool all_finite(const FloatVector& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

std::string float_array(const std::string& name, const FloatVector& values, std::size_t count) {
  // ISO C has no arrays of length zero, so a count of 0 still declares one element, filled with
  // 0.0f below.
  std::string text = "static const float " + name + "[" + std::to_string(std::max<std::size_t>(count, 1)) + "] = {";
  for (std::size_t i = 0; i < count; ++i) text += (i % 6 == 0 ? "\n    " : " ") + float_constant(values[i]) + ",";
  if (count == 0) text += "0.0f";
  return text + "\n};\n";
}

std::string shape_text(const NET_SETUP& setup) {
  std::string shape;
  for (int i = 0; i < setup.layer_count; ++i) {
    if (i > 0) shape += '-';
    shape += std::to_string(setup.layers[i].node_count);
  }
  return shape;
}

}  // namespace

bool valid_c_identifier(const std::string& name) {
  if (name.empty() || name.size() > 63 || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  // The casts keep a negative char out of isalnum, where it would be undefined; the 0x7f bound
  // refuses letters that only a locale's isalnum accepts.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') || static_cast<unsigned char>(c) > 0x7f)
      return false;
  return std::none_of(std::begin(C_KEYWORDS), std::end(C_KEYWORDS), [&](const char* k) { return name == k; });
}

// The guard is upper case but the macros keep the name's own case: "tarn_recall" gives
// TARN_RECALL_H and tarn_recall_INPUTS.
std::string c_export_header(const NET_SETUP& setup, const std::string& name) {
  std::string guard;
  for (char c : name) guard += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  guard += "_H";
  return "/* " + comment_text(setup.network_name) + " (" + shape_text(setup) + "), exported by " + version_text() +
         ". */\n#ifndef " + guard + "\n#define " + guard + "\n\n#define " + name + "_INPUTS " +
         std::to_string(setup.input_nodes()) + "\n#define " + name + "_OUTPUTS " +
         std::to_string(setup.output_nodes()) +
         "\n\n/* Recalls one pattern: the raw input values as they appear in the input file in,\n"
         "   the output values as tarn recall writes them out. 0, or -1 when an input is not finite. */\n"
         "int " +
         name + "(const float *inputs, float *outputs);\n\n#endif\n";
}

std::optional<std::string> c_export_source(const NET_SETUP& setup, const NET_STORAGE& storage, const std::string& name,
                                           std::string* why) {
  for (std::size_t m = 1; m < storage.layers.size(); ++m)
    if (!all_finite(storage.layers[m].weights.values)) {
      if (why) *why = "The network holds a weight that is not a finite number";
      return std::nullopt;
    }
  // Checked whatever the normalisation flags say, so a bad range stops the export even where it
  // would not be used.
  if (!all_finite(storage.input_min) || !all_finite(storage.input_max) || !all_finite(storage.target_min) ||
      !all_finite(storage.target_max)) {
    if (why) *why = "The network holds a range that is not a finite number";
    return std::nullopt;
  }
  const int inputs = setup.input_nodes();
  const int outputs = setup.output_nodes();
  const bool normalised_inputs = setup.normalize_inputs != 0;
  // Only 1 scales the outputs back, while any non-zero normalize_inputs scales the inputs.
  const bool normalised_outputs = setup.normalize_targets == 1;
  std::string c =
      "/* " + comment_text(setup.network_name) + " (" + shape_text(setup) + "), exported by " + version_text() +
      ".\n   Every product is formed in double and every running sum rounded to float after each\n"
      "   term, as tarn recall computes them; compile without fused multiply-add contraction\n"
      "   (any ISO C mode of gcc or clang) for the same bits. */\n"
      "#include <math.h>\n#include <stddef.h>\n\n#if defined(__clang__)\n#pragma STDC FP_CONTRACT OFF\n#endif\n\n";
  c += "#define " + name + "_INPUTS " + std::to_string(inputs) + "\n#define " + name + "_OUTPUTS " +
       std::to_string(outputs) + "\n\n";
  // Weights: one row per node, the bias weight last.
  for (std::size_t m = 1; m < storage.layers.size(); ++m) {
    const LAYER_ARRAYS& layer = storage.layers[m];
    // The layer number in the name must match the one in the generated calls below. Those step
    // through rows of sending + 1 values, so 3 nodes fed by 2 take 9.
    c += float_array(name + "_weights_" + std::to_string(m), layer.weights.values, layer.weights.values.size());
  }
  if (normalised_inputs) {
    c += float_array(name + "_input_min", storage.input_min, static_cast<std::size_t>(inputs));
    c += float_array(name + "_input_max", storage.input_max, static_cast<std::size_t>(inputs));
  }
  if (normalised_outputs) {
    c += float_array(name + "_target_min", storage.target_min, static_cast<std::size_t>(outputs));
    c += float_array(name + "_target_max", storage.target_max, static_cast<std::size_t>(outputs));
  }
  // Below -700 the logistic uses exp(s), because exp(-s) nears the top of the double range and
  // overflows a little past 709. In the layer helper the bias comes first and the terms follow in
  // index order; each addition rounds to float, so another order could change the last bits.
  c += "\nstatic float " + name +
       "_logistic(float net_input) {\n"
       "  const double s = (double)net_input;\n"
       "  double e;\n"
       "  if (s < -700.0) {\n"
       "    e = exp(s);\n"
       "    return (float)(e / (1.0 + e));\n"
       "  }\n"
       "  e = exp(-s);\n"
       "  return (float)(1.0 / (1.0 + e));\n"
       "}\n\n"
       "/* One layer: for each node the bias weight, then each product added and rounded. */\n"
       "static void " +
       name +
       "_layer(const float *weights, size_t nodes, size_t sending,\n"
       "                      const float *in, float *out) {\n"
       "  size_t j, i;\n"
       "  for (j = 0; j < nodes; ++j) {\n"
       "    const float *row = weights + j * (sending + 1);\n"
       "    float net = row[sending];\n"
       "    for (i = 0; i < sending; ++i) {\n"
       "      const double term = (double)row[i] * (double)in[i];\n"
       "      net = (float)((double)net + term);\n"
       "    }\n"
       "    out[j] = " +
       name +
       "_logistic(net);\n"
       "  }\n"
       "}\n\n";
  c += "int " + name + "(const float *inputs, float *outputs) {\n";
  for (int m = 0; m < setup.layer_count; ++m)
    c += "  float values_" + std::to_string(m) + "[" + std::to_string(setup.layers[m].node_count) + "];\n";
  // All inputs are checked and scaled before the first output is written, so a return of -1 leaves
  // outputs untouched.
  c += "  size_t i;\n"
       "  for (i = 0; i < " +
       std::to_string(inputs) +
       "; ++i) {\n"
       "    if (!isfinite(inputs[i])) return -1;\n";
  // Maps min..max to 0.15..0.85 in float, one rounded step at a time: 5 in a range of 0 to 10
  // gives 0.5, 0.35, then 0.5. Values outside the range are not clipped.
  if (normalised_inputs)
    c += "    {\n"
         "      const float span = " +
         name + "_input_max[i] - " + name +
         "_input_min[i];\n"
         "      float x = inputs[i] - " +
         name +
         "_input_min[i];\n"
         "      x = x / span;\n"
         "      x = x * 0.7f;\n"
         "      values_0[i] = x + 0.15f;\n"
         "    }\n";
  else
    c += "    values_0[i] = inputs[i];\n";
  c += "  }\n";
  for (int m = 1; m < setup.layer_count; ++m)
    c += "  " + name + "_layer(" + name + "_weights_" + std::to_string(m) + ", " +
         std::to_string(setup.layers[m].node_count) + ", " + std::to_string(setup.layers[m - 1].node_count) +
         ", values_" + std::to_string(m - 1) + ", values_" + std::to_string(m) + ");\n";
  const std::string last = "values_" + std::to_string(setup.layer_count - 1);
  c += "  for (i = 0; i < " + std::to_string(outputs) + "; ++i) {\n";
  // The inverse mapping, in double: an output of 0.5 for a target range of 0 to 10 gives 0.35,
  // 0.5, then 5. Fusing the last product with the addition would skip a rounding.
  if (normalised_outputs)
    c += "    const double low = (double)" + name +
         "_target_min[i];\n"
         "    const double span = (double)" +
         name +
         "_target_max[i] - low;\n"
         "    double v = (double)" +
         last +
         "[i] - 0.15;\n"
         "    v = v / 0.7;\n"
         "    v = v * span;\n"
         "    outputs[i] = (float)(low + v);\n";
  else
    c += "    outputs[i] = " + last + "[i];\n";
  c += "  }\n  return 0;\n}\n";
  return c;
}

// "net.c" gives "net.h"; the test is by case and needs a stem, so "NET.C" gives "NET.C.h" and ".c"
// gives ".c.h".
std::string c_header_path(const std::string& c_path) {
  if (c_path.size() > 2 && c_path.compare(c_path.size() - 2, 2, ".c") == 0)
    return c_path.substr(0, c_path.size() - 2) + ".h";
  return c_path + ".h";
}

bool write_c_export(const NET_SETUP& setup, const NET_STORAGE& storage, const std::string& c_path,
                    const std::string& name, std::string* why) {
  const std::optional<std::string> source = c_export_source(setup, storage, name, why);
  if (!source) return false;
  const std::string header = c_export_header(setup, name);
  const auto text_writer = [](const std::string& text) {
    // Holds the text by reference, so source and header must live until the saves are done. A
    // short fwrite counts as a failure.
    return [&text](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); };
  };
  // The header is tried only after the source is saved; if the header fails, the new source stays.
  return save_atomically(c_path, text_writer(*source), why) &&
         save_atomically(c_header_path(c_path), text_writer(header), why);
}

}  // namespace tarn
