// The browse viewer's record file: any file, read with any record length,
// gives whole records only and texts of at most L - 2 characters without a
// NUL byte. The first byte picks the record length (1 to 128).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "browse/browse_file.h"
#include "fuzz/fuzz_support.h"

using namespace tarn;
using namespace tarn::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  prepare_process();
  if (size == 0) return 0;
  const int record_length = 1 + data[0] % 128;
  const std::string path = scratch_file("_tmpout.dat");
  if (!write_whole_file(path, data + 1, size - 1)) return 0;

  BROWSE_FILE file(path, record_length);
  const auto whole_records = static_cast<int>((size - 1) / static_cast<std::size_t>(record_length));
  require(file.record_count() == std::min(whole_records, BROWSE_FILE::MAX_RECORDS),
          "the count is the number of whole records");
  for (int index = -1; index <= file.record_count(); ++index) {
    const std::string text = file.read_record(index);
    require(static_cast<int>(text.size()) <= file.text_limit(), "a record text fits its limit");
    require(text.find('\0') == std::string::npos, "a record text ends at a NUL byte");
    const bool outside = index < 0 || index >= file.record_count();
    require(!outside || text.empty(), "no text outside the records");
  }
  return 0;
}
