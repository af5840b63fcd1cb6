#include "core/auto_save_file.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/net_setup.h"
#include "core/network_file.h"
#include "core/safe_save.h"
#include "core/text_lines.h"

namespace tarn {

namespace {

constexpr char HEAD[] = "ITERATION ";
constexpr std::size_t HEAD_LENGTH = sizeof HEAD - 1;

// The length of a line without its line end (LF or CR LF).
std::size_t without_line_end(const std::string& content, std::size_t start, std::size_t end) {
  if (end > start && content[end - 1] == '\n') --end;
  if (end > start && content[end - 1] == '\r') --end;
  return end - start;
}

// One whole header line: a block cut inside the header has no line end there.
bool header_line(std::FILE* file, std::string& line) {
  return read_text_line(file, line, TEXT_LINE_LIMIT) == TextLine::ENDED;
}

// count finite numbers, as the network reader scans weights and ranges.
bool finite_values(std::FILE* file, std::int64_t count) {
  for (std::int64_t n = 0; n < count; ++n) {
    float value = 0.0f;
    if (!scan_float(file, value) || !std::isfinite(value)) return false;
  }
  return true;
}

bool integer_is(std::FILE* file, std::int64_t expected) {
  std::int64_t value = 0;
  return scan_integer(file, value) && value == expected;
}

// The block's text read with the network reader's line and number scanners;
// the shape comes from the header, so a cut anywhere leaves something short.
std::optional<std::string> network_text_damage(std::FILE* file) {
  std::string line;
  if (!header_line(file, line) || !begins_with(line, NETWORK_FILE_TAG)) return "No network header";
  if (!header_line(file, line)) return "The header is cut short";  // the name
  std::int64_t layers = 0;
  const char* cursor = nullptr;
  if (!header_line(file, line) || !scan_integer(cursor = line.c_str(), layers) || layers < 1 ||
      layers > MAX_FILE_LAYERS)
    return "No valid layer count";
  std::int64_t nodes[MAX_FILE_LAYERS] = {};
  if (!header_line(file, line)) return "No node counts";
  cursor = line.c_str();
  for (std::int64_t i = 0; i < layers; ++i)
    if (!scan_integer(cursor, nodes[i]) || nodes[i] < 1 || nodes[i] > MAX_LAYER_NODES) return "No valid node counts";
  if (!header_line(file, line)) return "The header is cut short";
  cursor = line.c_str();
  for (int i = 0; i < 5; ++i) {
    float value = 0.0f;
    if (!scan_float(cursor, value) || !std::isfinite(value)) return "No valid learning rates";
  }
  // Lines 6-14 as the header reader takes them: one integer, two integers or
  // a file name (up to a NUL byte, not empty).
  std::int64_t normalize[2] = {};
  for (int number = 6; number <= HEADER_LINES; ++number) {
    if (!header_line(file, line)) return "The header is cut short";
    cursor = line.c_str();
    std::int64_t values[2] = {};
    bool valid = true;
    if (number == 9 || number == 12)
      valid = *cursor != '\0';
    else if (number == 11 || number == 14)
      valid = scan_integer(cursor, values[0]) && scan_integer(cursor, values[1]);
    else
      valid = scan_integer(cursor, values[0]);
    if (!valid) return "Header line " + std::to_string(number) + " is damaged";
    if (number == 11) normalize[0] = values[0], normalize[1] = values[1];
  }

  std::int64_t weights = 0;
  for (std::int64_t i = 1; i < layers; ++i) weights += (nodes[i - 1] + 1) * nodes[i];
  if (!integer_is(file, WEIGHTS_MARKER) || !finite_values(file, weights) || !integer_is(file, WEIGHTS_MARKER))
    return "The weights are cut short or damaged";

  // The rest of the closing marker's line, then the connection section.
  if (read_text_line(file, line, TEXT_LINE_LIMIT) != TextLine::ENDED || !line.empty())
    return "The connections are missing";
  if (!header_line(file, line)) return "The connections are missing";
  if (line != "FULL") {
    std::int64_t removed = 0;
    if (line != std::to_string(CONNECTIONS_MARKER) || !scan_integer(file, removed) || removed < 1 || removed > weights)
      return "The connections are cut short or damaged";
    for (std::int64_t n = 0; n < removed; ++n) {
      std::int64_t a = 0, b = 0, c = 0;
      if (!scan_integer(file, a) || !scan_integer(file, b) || !scan_integer(file, c) || a < 1 || a >= layers || b < 0 ||
          b >= nodes[a] || c < 0 || c >= nodes[a - 1])
        return "The connections are cut short or damaged";
    }
    if (!integer_is(file, CONNECTIONS_MARKER)) return "The connections are cut short or damaged";
    if (read_text_line(file, line, TEXT_LINE_LIMIT) != TextLine::ENDED || !line.empty())
      return "The connections are cut short or damaged";
  }

  const std::int64_t ranges = (normalize[0] == 1 ? 2 * nodes[0] : 0) + (normalize[1] == 1 ? 2 * nodes[layers - 1] : 0);
  if (!finite_values(file, ranges)) return "The normalisation ranges are cut short or damaged";
  // A cut inside the last number leaves a shorter number: the block ends
  // with a line end, and nothing but blanks may stand behind the ranges.
  bool ended = ranges == 0;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    if (c == '\n')
      ended = true;
    else if (c == ' ' || c == '\r' || c == '\t')
      continue;
    else
      return "Unexpected text after the network";
  }
  if (!ended) return "The normalisation ranges are cut short";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> auto_save_block_damage(const AUTO_SAVE_BLOCK& block) {
  if (block.text.empty()) return "The block is empty";
  // The network reader works on files; the text is read as one in memory.
  std::FILE* file = ::fmemopen(const_cast<char*>(block.text.data()), block.text.size(), "rb");
  if (!file) return "The block cannot be read: " + reason();
  std::optional<std::string> damage = network_text_damage(file);
  std::fclose(file);
  return damage;
}

std::vector<AUTO_SAVE_BLOCK> whole_auto_save_blocks(const std::vector<AUTO_SAVE_BLOCK>& blocks,
                                                    std::vector<std::string>* damaged) {
  std::vector<AUTO_SAVE_BLOCK> whole;
  for (const AUTO_SAVE_BLOCK& block : blocks) {
    if (!auto_save_block_damage(block))
      whole.push_back(block);
    else if (damaged)
      damaged->push_back(block.iteration);
  }
  return whole;
}

std::vector<AUTO_SAVE_BLOCK> auto_save_blocks(const std::string& content) {
  std::vector<AUTO_SAVE_BLOCK> blocks;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    end = end == std::string::npos ? content.size() : end + 1;
    if (content.compare(start, HEAD_LENGTH, HEAD) == 0) {
      const std::size_t length = without_line_end(content, start, end);
      blocks.push_back({content.substr(start + HEAD_LENGTH, length - HEAD_LENGTH), std::string()});
    } else if (end == content.size() && content.back() != '\n' && end - start < HEAD_LENGTH &&
               content.compare(start, end - start, HEAD, end - start) == 0) {
      // The start of a head the run was writing when it stopped belongs to
      // no block: the one before it is still whole.
    } else if (!blocks.empty()) {
      blocks.back().text.append(content, start, end - start);
    }
    start = end;
  }
  return blocks;
}

std::int32_t auto_save_iteration_number(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

const AUTO_SAVE_BLOCK* find_auto_save_block(const std::vector<AUTO_SAVE_BLOCK>& blocks, std::int32_t iteration) {
  const std::string wanted = std::to_string(iteration);
  for (const AUTO_SAVE_BLOCK& block : blocks)
    if (block.iteration == wanted) return &block;
  return nullptr;
}

bool copy_auto_save_block(const AUTO_SAVE_BLOCK& block, const std::string& destination, std::string* error) {
  if (std::optional<std::string> damage = auto_save_block_damage(block)) {
    if (error) *error = "The auto-save of iteration " + block.iteration + " is damaged: " + *damage;
    return false;
  }
  return save_atomically(
      destination,
      [&block](std::FILE* file) {
        return std::fwrite(block.text.data(), 1, block.text.size(), file) == block.text.size();
      },
      error);
}

}  // namespace tarn
