// The data file listing for the browse viewer: any data file gives either a
// listing of whole 77-byte records beginning with its two heading records
// (records without values, such as a line of commas, add no value line), or
// 0 and no listing file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/data_listing.h"
#include "fuzz/fuzz_support.h"

using namespace tarn;
using namespace tarn::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  prepare_process();
  const std::string data_file = scratch_file("data.dat");
  const std::string listing = scratch_file("_tmpout.dat");
  if (!write_whole_file(data_file, data, size)) return 0;

  int width = -1;
  run_to_fatal([&] { width = ListDataFile(data_file, listing); });
  require(width == 0 || width == LISTING_RECORD_WIDTH, "the listing returns 0 or its width");
  std::error_code error;
  if (width == 0) {
    require(!std::filesystem::exists(listing, error), "a failed listing leaves no file");
    return 0;
  }
  const auto bytes = std::filesystem::file_size(listing, error);
  require(!error && bytes % LISTING_RECORD_WIDTH == 0 && bytes >= 2 * LISTING_RECORD_WIDTH,
          "whole records, the two headings first");
  std::filesystem::remove(listing, error);
  return 0;
}
