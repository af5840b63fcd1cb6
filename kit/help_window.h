// F1 help: the help topic attached to the focused object (its "helpTopic"
// property, or that of the nearest parent carrying one) is shown from the
// data file's help pages in the help window.
#pragma once

#include <QString>

#include "kit/kit_window.h"

class QTextBrowser;

namespace tarn {

inline constexpr int HELP_WINDOW_CLOSE = 23000;

class HELP_WINDOW : public KitWindow {
 public:
  HELP_WINDOW();
  // Loads the page of topic; false when the data file has no such page.
  bool showTopic(const QString& topic);
  void run();

 private:
  void close();
  QTextBrowser* text_;
};

// The topic of object: its own or that of the nearest parent with one.
QString help_topic_of(const QObject* object);

// Shows the help page of topic in a modal help window; a topic without a page
// shows the contents page instead.
void ShowHelpTopic(const QString& topic);

// Makes F1 show the help topic of the focused object in every window.
void install_f1_help();

}  // namespace tarn
