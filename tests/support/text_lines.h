// A text cut into lines (without their "\r\n" or "\n") and a line cut into
// the numbers it starts with: how tests read what a run wrote.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tarn::testing {

// Every line of the text, empty ones too; a last line without an end counts.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The numbers at the start of the line, up to the first field that is none.
inline std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> values;
  std::istringstream stream(line);
  double value = 0;
  while (stream >> value) values.push_back(value);
  return values;
}

}  // namespace tarn::testing
