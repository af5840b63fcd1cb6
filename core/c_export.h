// A trained network as C source of its own: one C99 file with the weights as
// float constants and a function that recalls one pattern exactly as tarn
// recall does (the same arithmetic, term by term), and a header beside it.
#pragma once

#include <optional>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"

namespace tarn {

inline constexpr const char* DEFAULT_C_NAME = "tarn_recall";

// A name a C function may have: letters, digits and '_', not starting with
// a digit, not a C keyword, at most 63 characters.
bool valid_c_identifier(const std::string& name);

// The source and the header of a loaded network (weights, removed
// connections as zero weights, normalisation ranges); header_name is what
// the source says to include it as. Nothing (and why) when a weight or
// range is not a finite number.
std::optional<std::string> c_export_source(const NET_SETUP& setup, const NET_STORAGE& storage, const std::string& name,
                                           std::string* why = nullptr);
std::string c_export_header(const NET_SETUP& setup, const std::string& name);

// FILE.c -> FILE.h; any other name gets ".h" added.
std::string c_header_path(const std::string& c_path);

// Writes the source to c_path and the header beside it, each without loss;
// false (and why) when the network or a file cannot be written.
bool write_c_export(const NET_SETUP& setup, const NET_STORAGE& storage, const std::string& c_path,
                    const std::string& name, std::string* why = nullptr);

}  // namespace tarn
