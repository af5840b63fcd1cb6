#include "plot/axis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file_numbers.h"

namespace tarn {
namespace {

// Minimum and preferred upper limit of the pixel spacing of minor ticks.
constexpr double kMinTickSpacing = 20.0;
constexpr double kMaxTickSpacing = 2.0 * kMinTickSpacing;

struct STEP_KIND {
  int kind;
  double minor_in_powers;  // minor step in units of the chosen power of ten
  int minor_divisions;
  int label_multipliers[5];
};

constexpr STEP_KIND kStepKinds[3] = {
    {1, 2.0, 5, {1, 2, 4, 5, 8}},
    {2, 5.0, 4, {1, 2, 4, 5, 10}},
    {3, 10.0, 5, {1, 2, 4, 8, 10}},
};

const STEP_KIND& step_kind_for(long n) {
  if (n <= 1) return kStepKinds[0];
  if (n <= 4) return kStepKinds[1];
  return kStepKinds[2];
}

// Everything the step search decides; the label format needs more of it than
// the axis bounds do.
struct STEP_SEARCH {
  const STEP_KIND* kind = &kStepKinds[0];
  double minor_step = 0.0;  // slightly enlarged, see below
  double major_step = 0.0;
  double start = 0.0;  // axis bounds, in ascending order
  double end = 0.0;
  float tick_spacing = 0.0F;  // pixels between minor ticks
};

double clamped_length(float length) {
  if (!(length >= 400.0F)) return 400.0;  // also catches NaN
  if (length > 800.0F) return 800.0;
  return length;
}

// A range the search can work on: finite, with a positive span.
void make_workable(double& bot, double& top) {
  if (!std::isfinite(bot) || !std::isfinite(top)) {
    bot = -1.0;
    top = 1.0;
  } else if (!(top > bot)) {
    const double spread = bot == 0.0 ? 1.0 : std::fabs(bot) * 0.1;
    bot -= spread;
    top += spread;
  }
}

// Grows or shrinks the step until the minor ticks are at least 20 and, unless
// the search had to grow, less than 40 pixels apart.
STEP_SEARCH search_steps(double bot, double top, double length) {
  const double size_of_10_pixels = 20.0 * ((top - bot) / length) * 0.5;
  const double log_size = std::log10(size_of_10_pixels);
  double exponent = std::trunc(log_size);
  if (log_size < 0.0) exponent -= 1.0;
  double power = std::pow(10.0, exponent) * 1.00000000001;
  long n = static_cast<long>(size_of_10_pixels / power) + 1;
  bool grew = false;

  STEP_SEARCH found;
  // The search settles within a few rounds; the limit only guards against
  // arithmetic that never settles.
  for (int round = 0; round < 200; ++round) {
    found.kind = &step_kind_for(n);
    const double minor = found.kind->minor_in_powers * power;
    found.major_step = found.kind->minor_divisions * minor;
    // The enlarged minor step keeps bounds that are whole multiples from
    // being missed by rounding.
    found.minor_step = minor * (minor < 1.0 ? 1.0000006 : 1.0000003);
    const double major = found.major_step;
    const double tolerance = found.minor_step * 0.01;

    // The multiples of the major step are whole numbers in double, not
    // 16-bit counts, so bounds far from zero in steps come out right too.
    double start = std::trunc(bot / major * 1.0000006) * major;
    while (start > bot) {
      if (start - tolerance <= bot) {
        start = bot;
        break;
      }
      start -= major;
    }
    double end = std::trunc((top - start) / major * 1.000003) * major + start;
    while (end < top) {
      if (end + tolerance >= top) {
        end = top;
        break;
      }
      end += major;
    }
    found.start = start;
    found.end = end;
    found.tick_spacing = static_cast<float>(found.minor_step / ((end - start) / length));

    if (found.tick_spacing < kMinTickSpacing) {
      grew = true;
      ++n;
      if (n >= 6) {
        n = 1;
        power *= 10.0;
      }
    } else if (found.tick_spacing >= kMaxTickSpacing && !grew) {
      --n;
    } else {
      break;
    }
  }
  return found;
}

STEP_SEARCH search_steps_for(float lo, float hi, float length) {
  double bot = std::fmin(lo, hi);
  double top = std::fmax(lo, hi);
  make_workable(bot, top);
  return search_steps(bot, top, clamped_length(length));
}

// Decimals of the labels: positive for fixed-point labels (with the digits
// before the point), zero or negative for exponent labels.
int label_decimals(const STEP_SEARCH& steps, float largest_value) {
  const double v = largest_value;
  const double log_v = std::log10(v);
  const int d = steps.kind->minor_divisions;
  int c = 0;
  for (int multiplier : steps.kind->label_multipliers) {
    const double w = static_cast<float>(steps.minor_step * (d * multiplier + 1));
    const double log_w = std::log10(w);
    // Adding 40 turns the truncation into a floor for logarithms above -40.
    int digits = static_cast<int>(std::trunc(log_v + 40.0)) + 1 - static_cast<int>(std::trunc(log_w + 40.0));
    if (digits < 1) digits = 1;
    c = digits < 6 ? -digits : -6;
    if (v <= 999999.0 && v >= std::pow(10.0, digits - 7)) {
      if (v >= 1.0 && w < 1.0) c = digits + 1;
      if (v < 1.0) c = 2 - static_cast<int>(std::trunc(log_w));
      if (w >= 1.0) c = static_cast<int>(std::trunc(log_v)) + 1;
      if (c >= 7) c = 7;
    }
    const int label_width = c >= 0 ? 8 * c + 8 : 64 - 8 * c;
    const double room = d * multiplier * std::trunc(static_cast<double>(steps.tick_spacing));
    if (label_width <= room) break;
  }
  return c;
}

std::string printed(const char* format, double value) {
  char text[64];
  const FileNumberScope decimal_point;  // the label rules look for the '.'
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string fixed_point_format(int c, float largest_value) {
  c += 2;
  const std::string text = printed("%-20.10f", largest_value);
  const std::size_t point = text.find('.');
  const long up_to_point = point == std::string::npos ? static_cast<long>(text.size()) : static_cast<long>(point) + 1;
  char format[64];
  if (up_to_point >= c) {
    std::snprintf(format, sizeof format, "%%%ld.0f", up_to_point);
  } else {
    std::snprintf(format, sizeof format, "%%%ld.%ldf", static_cast<long>(c), static_cast<long>(c) - up_to_point - 1);
  }
  return format;
}

std::string exponent_format(int c, float largest_value) {
  c = 2 - c;
  const std::string text = printed("%-20.10e", largest_value);
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t letter = text.find('e', first == std::string::npos ? 0 : first);
  const std::size_t field_end = text.size() > 20 ? text.size() : 20;
  const long after_letter = letter == std::string::npos ? 0 : static_cast<long>(field_end - letter - 1);
  char format[64];
  std::snprintf(format, sizeof format, "%%-%ld.%lde", after_letter + c + 1, static_cast<long>(c) - 2);
  return format;
}

void widen_equal_range(float& min, float& max) {
  if (min < 0.0F) {
    min = static_cast<float>(min + 0.1 * min);
    max = static_cast<float>(max - 0.1 * min);
  } else {
    min = static_cast<float>(min - 0.1 * min);
    max = static_cast<float>(max + 0.1 * min);
  }
}

// Minimum and maximum of the finite values of one coordinate over every
// series; false when there are none.
bool value_range(const PLOT_DATA& data, bool of_x, float& min, float& max) {
  bool found = false;
  for (int s = 0; s < data.used_series(); ++s) {
    const PLOT_SERIES& series = data.series[s];
    const float* values = of_x ? series.x : series.y;
    if (values == nullptr) continue;
    for (std::int32_t i = 0; i < series.point_count; ++i) {
      const float v = values[i];
      if (!std::isfinite(v)) continue;
      if (!found) {
        min = max = v;
        found = true;
      } else if (v < min) {
        min = v;
      } else if (v > max) {
        max = v;
      }
    }
  }
  return found;
}

void x_data_range(const PLOT_DATA& data, float& min, float& max) {
  if (data.fixed_x_min != data.fixed_x_max) {
    min = data.fixed_x_min;
    max = data.fixed_x_max;
    return;
  }
  if (!value_range(data, true, min, max)) min = max = 0.0F;
  if (min == max) {
    if (min == 0.0F) {
      min = -1.0F;
      max = 1.0F;
    }
    widen_equal_range(min, max);
  }
}

void y_data_range(const PLOT_DATA& data, float& min, float& max) {
  if (data.fixed_y_min != data.fixed_y_max) {
    min = data.fixed_y_min;
    max = data.fixed_y_max;
    return;
  }
  if (!value_range(data, false, min, max)) min = max = 0.0F;
  if (min == max) {
    if (min == 0.0F) {
      min = -1.0F;
      max = 1.0F;
    } else {
      widen_equal_range(min, max);
    }
  }
  const float mid = static_cast<float>((static_cast<double>(max) + min) * 0.5);
  if (static_cast<double>(max) - min < 1e-5) {
    min = static_cast<float>(mid - 5e-6);
    max = static_cast<float>(mid + 5e-6);
  } else {
    const float half = static_cast<float>((static_cast<double>(max) - min) * 0.5);
    min = static_cast<float>(mid - half * 1.01);
    max = static_cast<float>(mid + half * 1.01);
  }
}

}  // namespace

DATA_RANGE ComputeDataRange(const PLOT_DATA& data) {
  DATA_RANGE range;
  x_data_range(data, range.x_min, range.x_max);
  y_data_range(data, range.y_min, range.y_max);
  return range;
}

AXIS_SCALE ScaleAxis(float lo, float hi, float length) {
  const STEP_SEARCH steps = search_steps_for(lo, hi, length);
  AXIS_SCALE scale;
  const bool ordered = hi >= lo || std::isnan(lo) || std::isnan(hi);
  scale.axis_min = static_cast<float>(ordered ? steps.start : steps.end);
  scale.axis_max = static_cast<float>(ordered ? steps.end : steps.start);
  scale.major_step = static_cast<float>(steps.major_step);
  scale.minor_divisions = steps.kind->minor_divisions;
  return scale;
}

LABEL_FORMAT ChooseLabelFormat(float lo, float hi, float length) {
  const STEP_SEARCH steps = search_steps_for(lo, hi, length);
  const float abs_lo = std::fabs(lo);
  const float abs_hi = std::fabs(hi);
  float largest = abs_lo > abs_hi ? abs_lo : static_cast<float>(abs_hi + steps.minor_step);
  // Bounds that are not finite cannot be printed as numbers; any finite value
  // keeps the format arithmetic defined.
  if (!std::isfinite(largest)) largest = 1.0F;
  const int c = label_decimals(steps, largest);
  LABEL_FORMAT label;
  label.format = c > 0 ? fixed_point_format(c, largest) : exponent_format(c, largest);
  label.minor_divisions = steps.kind->minor_divisions;
  return label;
}

PLOT_AXES ScaleAxes(const DATA_RANGE& range, float width, float height) {
  PLOT_AXES axes;
  axes.x.scale = ScaleAxis(range.x_min, range.x_max, width);
  axes.y.scale = ScaleAxis(range.y_min, range.y_max, height);
  const LABEL_FORMAT x_label = ChooseLabelFormat(axes.x.scale.axis_min, axes.x.scale.axis_max, width);
  const LABEL_FORMAT y_label = ChooseLabelFormat(axes.y.scale.axis_min, axes.y.scale.axis_max, height);
  axes.x.label_format = x_label.format;
  axes.x.scale.minor_divisions = x_label.minor_divisions;
  axes.y.label_format = y_label.format;
  axes.y.scale.minor_divisions = y_label.minor_divisions;
  return axes;
}

double MajorTickValue(const AXIS_SCALE& scale, int i) {
  // Major steps are 1, 2 or 5 times a power of ten; the float step is taken
  // back to that decimal value so that many steps add up without drift.
  double step = scale.major_step;
  if (std::isfinite(step) && step > 0.0) {
    const double power = std::pow(10.0, std::floor(std::log10(step)));
    step = std::round(step / power * 1e6) / 1e6 * power;
  }
  double start = scale.axis_min;
  if (step > 0.0 && std::isfinite(start)) {
    const double whole = std::round(start / step) * step;
    if (std::isfinite(whole)) start = whole;
  }
  const double value = start + i * step;
  return std::fabs(value) < std::fabs(step) * 1e-4 ? 0.0 : value;
}

std::string FormatLabel(const std::string& format, double value) {
  char text[64];
  const FileNumberScope decimal_point;
  std::snprintf(text, sizeof text, format.c_str(), value);
  return text;
}

}  // namespace tarn
