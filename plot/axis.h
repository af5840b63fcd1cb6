// Axis arithmetic of the plots: the range each axis must cover, the rounded
// axis bounds with their major and minor steps, and the print format of the
// tick labels. Inputs and outputs are floats; the work is done in double.
#pragma once

#include <cstdint>
#include <string>

#include "plot/plot_data.h"

namespace tarn {

struct DATA_RANGE {
  float x_min = 0.0F;
  float x_max = 0.0F;
  float y_min = 0.0F;
  float y_max = 0.0F;
};

struct AXIS_SCALE {
  float axis_min = 0.0F;
  float axis_max = 0.0F;
  float major_step = 0.0F;
  std::int32_t minor_divisions = 0;  // minor intervals per major step
};

struct LABEL_FORMAT {
  std::string format;  // printf format for one tick value, e.g. "%7.3f"
  std::int32_t minor_divisions = 0;
};

struct AXIS_LAYOUT {
  AXIS_SCALE scale;
  std::string label_format;
};

struct PLOT_AXES {
  AXIS_LAYOUT x;
  AXIS_LAYOUT y;
};

// The range each axis must cover: the plot's fixed range where one is set,
// otherwise the range of the finite values of every series, widened when it
// is empty (both axes) and by 1 % on each side (y only).
DATA_RANGE ComputeDataRange(const PLOT_DATA& data);

// Axis bounds rounded outward to whole major steps (an end within 1 % of a
// minor step of the data snaps to the data), with minor ticks 20 to 40 pixels
// apart on a length taken as 400 .. 800 pixels. A reversed input range gives
// reversed bounds.
AXIS_SCALE ScaleAxis(float lo, float hi, float length);

// The label format for an axis drawn from lo to hi over length pixels, and
// the minor divisions of the step found for that range.
LABEL_FORMAT ChooseLabelFormat(float lo, float hi, float length);

// Both axes of a plot area of the given width and height: each range is
// scaled, then the label format is chosen over the scaled range; its minor
// divisions replace those of the scaling.
PLOT_AXES ScaleAxes(const DATA_RANGE& range, float width, float height);

// The value named by the label of major tick i, counted from the axis min:
// the axis min plus i major steps, worked out in double. The start is taken
// at the whole major step nearest it, so an end that snapped to the data is
// labelled by that step; a value a hair from zero is zero.
double MajorTickValue(const AXIS_SCALE& scale, int i);

// One tick value printed with a format from ChooseLabelFormat.
std::string FormatLabel(const std::string& format, double value);

}  // namespace tarn
