// Listings in the browse viewer, as the setup and run windows show them: a
// data file, or a report a writer has just put in the browse temp file.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace tarn {

// Shows a listing already written to the browse temp file: runs the browse
// viewer over it with the title, deletes the file afterwards and brings
// owner back to the front.
void BrowseListing(int record_length, const QString& title, QWidget* owner);

// Lists data_file in the browse temp file and shows it; the listing reports
// its own failures.
void BrowseDataFile(const std::string& data_file, const QString& title, QWidget* owner);

// Shows the listing a report writer has just written (record_length), or
// when it wrote none (0) the writer's error in a box.
void BrowseReport(int record_length, const std::string& error, const QString& title, QWidget* owner);

}  // namespace tarn
