#pragma once
// The save commands' loop: the file selection, a check of the chosen name,
// the write, and a box when it fails.

#include <functional>
#include <string>

namespace tarn {

// Writes the chosen file: true when it is written; otherwise failure may
// hold the text the box shows.
using SaveWrite = std::function<bool(const std::string& path, std::string& failure)>;

// Offers the file selection through choose (an empty path when the user
// cancels) until write succeeds or the selection is cancelled. A name that
// cannot be written is refused with refusal; when write fails, the box says
// its failure when it gave one, else refusal, and the selection comes back.
// The wait pointer shows while write runs.
void save_until_written(const std::function<std::string()>& choose, const char* refusal, const SaveWrite& write);

// The name a save selection offers for path: the part after its last
// separator.
std::string file_name_of(const std::string& path);

// refusal, then the reason on a line of its own when there is one: a name
// that could be written but a write that failed (a full disk) says why.
std::string refusal_with_reason(const char* refusal, const std::string& reason);

}  // namespace tarn
