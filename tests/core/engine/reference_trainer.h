// An independent reference of the training rules, written apart from the
// engine: nested vectors indexed [layer][to][from], one pattern at a time
// with its own scratch arrays, the run loop with learn-rate control inline.
// Every float is rounded after each term exactly as the rules say, so its
// results can be compared with the engine's bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace reference {

using Vec = std::vector<float>;
using Mat = std::vector<Vec>;

struct Net {
  std::vector<int> nodes;    // per layer
  std::vector<Mat> weight;   // [l][j][i], i == nodes[l-1] is the bias
  std::vector<Mat> change;   // same shape
  std::vector<Mat> removed;  // 1 where a connection is removed
  bool fully_connected = true;
  float eta = 0.1f, alpha = 0.0f, coefficient = 0.0f;
  float eta_min = 0.001f, eta_max = 1.0f;
  std::int32_t learn_start = 0;
  std::vector<Vec> inputs, targets;  // per pattern
  int first_row = 0, last_row = -1;  // training rows, 0-based inclusive

  void shape(const std::vector<int>& layer_nodes) {
    nodes = layer_nodes;
    const std::size_t layers = nodes.size();
    weight.assign(layers, Mat());
    change.assign(layers, Mat());
    removed.assign(layers, Mat());
    for (std::size_t l = 1; l < layers; ++l) {
      weight[l].assign(nodes[l], Vec(nodes[l - 1] + 1, 0.0f));
      change[l] = weight[l];
      removed[l] = weight[l];
    }
  }

  void remove(int l, int to, int from) {
    removed[l][to][from] = 1.0f;
    weight[l][to][from] = 0.0f;
    fully_connected = false;
  }
};

inline float sigmoid(float x) { return (float)(1.0 / (1.0 + std::exp(-(double)x))); }

// Outputs of every layer for one input vector.
inline std::vector<Vec> run_forward(const Net& net, const Vec& input) {
  std::vector<Vec> out(net.nodes.size());
  out[0] = input;
  for (std::size_t l = 1; l < net.nodes.size(); ++l) {
    const int p = net.nodes[l - 1];
    out[l].resize(net.nodes[l]);
    for (int j = 0; j < net.nodes[l]; ++j) {
      float s = net.weight[l][j][p];
      for (int i = 0; i < p; ++i) s = (float)((double)s + (double)net.weight[l][j][i] * (double)out[l - 1][i]);
      out[l][j] = sigmoid(s);
    }
  }
  return out;
}

// One batch iteration; returns the summed squared error.
inline float iterate(Net& net) {
  const std::size_t L = net.nodes.size() - 1;
  std::vector<Mat> grad(L + 1);
  std::vector<Vec> bias_grad(L + 1);
  for (std::size_t l = 1; l <= L; ++l) {
    grad[l].assign(net.nodes[l], Vec(net.nodes[l - 1], 0.0f));
    bias_grad[l].assign(net.nodes[l], 0.0f);
  }
  float sse = 0.0f;
  for (int r = net.first_row; r <= net.last_row; ++r) {
    std::vector<Vec> out = run_forward(net, net.inputs[r]);
    std::vector<Vec> delta(L + 1);
    delta[0].assign(net.nodes[0], 0.0f);
    delta[L].resize(net.nodes[L]);
    for (int j = 0; j < net.nodes[L]; ++j) {
      double o = out[L][j];
      delta[L][j] = (float)(((double)net.targets[r][j] - o) * o * (1.0 - o));
    }
    for (std::size_t l = L - 1; l >= 1; --l) {
      delta[l].resize(net.nodes[l]);
      for (int j = 0; j < net.nodes[l]; ++j) {
        float s = 0.0f;
        for (int k = 0; k < net.nodes[l + 1]; ++k)
          s = (float)((double)s + (double)net.weight[l + 1][k][j] * (double)delta[l + 1][k]);
        double o = out[l][j];
        delta[l][j] = (float)(o * (double)s * (1.0 - o));
      }
    }
    for (std::size_t l = 1; l <= L; ++l)
      for (int j = 0; j < net.nodes[l]; ++j) {
        bias_grad[l][j] = (float)((double)bias_grad[l][j] + (double)delta[l][j]);
        for (int i = 0; i < net.nodes[l - 1]; ++i) {
          double sending = (double)net.coefficient * (double)delta[l - 1][i] + (double)out[l - 1][i];
          grad[l][j][i] = (float)((double)grad[l][j][i] + sending * (double)delta[l][j]);
        }
      }
    for (int j = 0; j < net.nodes[L]; ++j) {
      float e = (float)((double)net.targets[r][j] - (double)out[L][j]);
      sse = (float)((double)sse + (double)e * (double)e);
    }
  }
  for (std::size_t l = 1; l <= L; ++l) {
    const int p = net.nodes[l - 1];
    for (int j = 0; j < net.nodes[l]; ++j) {
      for (int i = 0; i <= p; ++i) {
        double g = i == p ? (double)bias_grad[l][j] : (double)grad[l][j][i];
        net.change[l][j][i] = (float)((double)net.eta * g + (double)net.alpha * (double)net.change[l][j][i]);
        double applied = net.change[l][j][i];
        if (i < p && !net.fully_connected) applied *= (1.0 - (double)net.removed[l][j][i]);
        net.weight[l][j][i] = (float)((double)net.weight[l][j][i] + applied);
      }
    }
  }
  return sse;
}

// A training run of `iterations` iterations with learn-rate control.
inline void train(Net& net, std::int32_t iterations) {
  const int rows = net.last_row - net.first_row + 1;
  const std::int32_t divisor = rows * net.nodes.back();
  float previous = 0.0f, current = 0.0f;
  for (std::int32_t n = 1; n <= iterations; ++n) {
    float mse = (float)((double)iterate(net) / divisor);
    previous = current;
    current = mse;
    if (n > net.learn_start && mse != 0.0f) {
      float r = (float)(((double)previous - (double)current) / (double)current);
      double x = r;
      float factor = x < -0.0005   ? 0.8f
                     : x < 0.0     ? 0.995f
                     : x < 0.00001 ? 1.02f
                     : x < 0.00002 ? 1.008f
                     : x < 0.00005 ? 1.002f
                     : x < 0.001   ? 1.001f
                     : x <= 0.0022 ? 1.0f
                                   : 0.98f;
      net.eta = (float)((double)net.eta * (double)factor);
      if (net.eta > net.eta_max) net.eta = net.eta_max;
      if (net.eta < net.eta_min) net.eta = net.eta_min;
    }
  }
}

}  // namespace reference
