/*
 * Turns a pattern data file into a listing of fixed-width text records. ListDataFile writes the
 * headings, then collects the values of each data record in an array of columns and writes a line
 * whenever five are full or the record ends. Write failures are remembered and reported once the
 * listing is closed. The failure paths behind its opening go through fail, which removes the file.
 */
#include "core/data_listing.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "core/message_box.h"
#include "core/patterns.h"
#include "core/reports.h"
#include "core/run_files.h"
#include "core/safe_save.h"

namespace tarn {

namespace {

constexpr int VALUES_PER_LINE = 5;
// The reading buffer also holds the line feed and the end of the text.
constexpr std::size_t LONGEST_LISTED_LINE = LISTING_BUFFER_SIZE - 3;

std::string blank_column() { return std::string(12, ' '); }

// Column 0 is the record number, columns 1..5 the values.
std::string value_line(int record_number, std::string (&columns)[VALUES_PER_LINE + 1]) {
  // The widths add up to a full record: 7 for the number, 5 * (1 + 12) for the values and 5 blanks
  // make 77.
  columns[0] = formatted("%-7d", record_number);
  return formatted("%7s %12s %12s %12s %12s %12s     ", columns[0].c_str(), columns[1].c_str(), columns[2].c_str(),
                   columns[3].c_str(), columns[4].c_str(), columns[5].c_str());
}

void clear_columns(std::string (&columns)[VALUES_PER_LINE + 1]) {
  for (std::string& column : columns) column = blank_column();
}

// A null listing means that it is already closed and only has to be removed.
int fail(std::FILE* listing, const std::string& listing_file) {
  if (listing) std::fclose(listing);
  std::remove(listing_file.c_str());
  return 0;
}

}  // namespace

int ListDataFile(const std::string& data_file, const std::string& listing_file) {
  std::string record;
  try {
    record.reserve(LISTING_BUFFER_SIZE);
  } catch (const std::bad_alloc&) {
    FatalError("OUT OF MEMORY reading Input Data");
  }

  // The listing has a fixed name: a link or another file planted there is
  // refused, never written through.
  std::string why;
  std::FILE* listing = create_fixed_name_file(listing_file, &why);
  if (!listing) {
    error_box("Can't open file %s\r\n%s", listing_file.c_str(), why.c_str());
    return 0;
  }
  // The reason of the first failed write; reading the data may set errno too.
  int write_error = 0;
  auto put = [&](const std::string& text) {
    // Cleared so that a write failing without setting errno is not blamed on an older error.
    errno = 0;
    if (write_record(listing, LISTING_RECORD_WIDTH, text)) return true;
    if (write_error == 0) write_error = errno;
    return false;
  };
  bool written = put("Record") && put("Number      Data");

  std::FILE* data = std::fopen(data_file.c_str(), "rb");
  if (!data) {
    error_box("Can't open file %s", data_file.c_str());
    return fail(listing, listing_file);
  }

  int record_number = 0;
  std::string columns[VALUES_PER_LINE + 1];
  while (written && next_record(record, data, LONGEST_LISTED_LINE)) {
    // Record 32001 ends the loop without a message; the first 32000 stay listed.
    if (++record_number > LISTED_RECORDS_LIMIT) break;
    commas_to_blanks(record);
    clear_columns(columns);
    int in_line = 0;
    int in_record = 0;
    for (std::size_t position = first_field(record); position != std::string::npos;
         position = next_field(record, position)) {
      float value = 0.0f;
      // A first field that is no number fails the whole listing, while a later one only ends its
      // record.
      if (!scan_field(record, position, value)) {
        if (in_record > 0) break;  // the rest of the record is ignored
        error_box("Invalid training data file!");
        std::fclose(data);
        return fail(listing, listing_file);
      }
      ++in_record;
      columns[++in_line] = formatted("%12.5f", static_cast<double>(value));
      if (in_line == VALUES_PER_LINE) {
        // A record of 7 values gives two lines, of five and two, both with its number. Exactly 5
        // leave nothing for the write after the loop.
        written = put(value_line(record_number, columns)) && written;
        in_line = 0;
        clear_columns(columns);
      }
    }
    if (in_line > 0) written = put(value_line(record_number, columns)) && written;
  }
  std::fclose(data);

  errno = 0;
  // Buffered text may leave the program only now, so a full disk can show up first at the close.
  const bool closed = std::fclose(listing) == 0;
  if (!written || !closed) {
    // The reason of the first failed write wins over one from the close.
    if (write_error != 0) errno = write_error;
    if (errno != 0)
      error_box("Can't write file %s\r\n%s", listing_file.c_str(), reason().c_str());
    else
      error_box("Can't write file %s", listing_file.c_str());
    return fail(nullptr, listing_file);
  }
  if (record_number == 0) {
    error_box("File too large or not a text file!");
    return fail(nullptr, listing_file);
  }
  return LISTING_RECORD_WIDTH;
}

}  // namespace tarn
