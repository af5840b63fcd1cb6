/*
 * Reads fixed-length text records by their number. The constructor opens the file and sets the
 * record count once, from the file's size; read_record then seeks to index times the record length
 * and cuts the text. A failed open or seek is not reported as an error: the caller gets no records
 * or an empty text.
 */
#include "browse/browse_file.h"

#include <algorithm>
#include <vector>

namespace tarn {

int count_browse_records(std::uintmax_t size, int record_length) {
  if (record_length < 1) return 0;
  // A part record at the end is dropped: 805 bytes at length 80 give 10. The limit is applied
  // before the cast, so a huge size cannot overflow int.
  std::uintmax_t records = size / static_cast<std::uintmax_t>(record_length);
  return static_cast<int>(std::min<std::uintmax_t>(records, BROWSE_FILE::MAX_RECORDS));
}

BROWSE_FILE::BROWSE_FILE(const std::string& path, int record_length) : path_(path), record_length_(record_length) {
  if (record_length_ < 1) return;
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return;
  if (fseeko(file_, 0, SEEK_END) == 0) {
    off_t size = ftello(file_);
    if (size > 0) record_count_ = count_browse_records(static_cast<std::uintmax_t>(size), record_length_);
  }
}

BROWSE_FILE::~BROWSE_FILE() { close(); }

void BROWSE_FILE::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

std::string BROWSE_FILE::read_record(int index) {
  if (!file_ || index < 0 || index >= record_count_) return std::string();
  // Widened before the multiplication, which could overflow an int.
  off_t start = static_cast<off_t>(index) * record_length_;
  if (fseeko(file_, start, SEEK_SET) != 0) return std::string();
  std::vector<char> buffer(static_cast<std::size_t>(text_limit()));
  std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_);
  std::string text(buffer.data(), got);
  std::size_t newline = text.find('\n');
  if (newline != std::string::npos) text.resize(newline + 1);
  std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace tarn
