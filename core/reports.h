// Result reports of an open run: the outputs file of targets and predictions
// and the fixed-width browse listings of predictions, errors and weights.
#pragma once

#include <cstdio>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"

namespace tarn {

inline constexpr int PREDICTION_RECORD_WIDTH = 80;
inline constexpr int ERROR_RECORD_WIDTH = 50;
inline constexpr int WEIGHT_RECORD_WIDTH = 60;

// The text made exactly width characters long: cut, or padded with blanks.
std::string pad_record(int width, std::string text);

// printf-style formatting into a string of any length.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes one fixed-width listing record (pad_record of text); false on a
// write error.
bool write_record(std::FILE* file, int width, const std::string& text);

// A target or network output v of output node `node` as the user sees it: the
// target normalisation undone when it is on, otherwise v itself.
double shown_output_value(const NET_SETUP& setup, const NET_STORAGE& storage, int node, float v);

// Pattern number, then per output node a tab and the target (when there are
// targets) and a tab and the output, one CR LF line per pattern, at
// setup.output_path. False when the file cannot be created or written;
// error (when given) then names the file and the reason.
bool write_outputs_file(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                        std::string* error = nullptr);

// The outputs file of a user's choice: output_path becomes path and the file
// is written there (write_outputs_file). When it cannot be written,
// output_path stays as it was, and so does any file at path.
bool save_outputs_file(NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                       const std::string& path, std::string* error = nullptr);

// Browse listings: each returns its record width, or 0 when the file cannot be
// created or written (a partly written listing is removed); error (when
// given) then names the file and the reason.
int write_prediction_listing(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                             const std::string& file, std::string* error = nullptr);
int write_error_statistics(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                           const std::string& file, std::string* error = nullptr);
int write_weight_listing(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                         const std::string& file, std::string* error = nullptr);

}  // namespace tarn
