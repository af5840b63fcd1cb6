#include "core/auto_save_file.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/safe_save.h"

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

}  // namespace

std::vector<AUTO_SAVE_BLOCK> auto_save_blocks(const std::string& content) {
  std::vector<AUTO_SAVE_BLOCK> blocks;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    end = end == std::string::npos ? content.size() : end + 1;
    if (content.compare(start, HEAD_LENGTH, HEAD) == 0) {
      const std::size_t length = without_line_end(content, start, end);
      blocks.push_back({content.substr(start + HEAD_LENGTH, length - HEAD_LENGTH), std::string()});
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

const AUTO_SAVE_BLOCK* find_auto_save_block(const std::vector<AUTO_SAVE_BLOCK>& blocks,
                                            std::int32_t iteration) {
  const std::string wanted = std::to_string(iteration);
  for (const AUTO_SAVE_BLOCK& block : blocks)
    if (block.iteration == wanted) return &block;
  return nullptr;
}

bool copy_auto_save_block(const AUTO_SAVE_BLOCK& block, const std::string& destination) {
  return save_atomically(destination, [&block](std::FILE* file) {
    return std::fwrite(block.text.data(), 1, block.text.size(), file) == block.text.size();
  });
}

}  // namespace tarn
