// Commands: every button and menu item of the data file carries a command
// number ("command" property); selecting it posts a CommandEvent to the
// window that owns it, whose handler acts on it in queue order.
#pragma once

#include <QEvent>
#include <QString>

class QObject;
class QWidget;

namespace tarn {

// Dynamic properties the data file gives its objects.
inline constexpr const char* COMMAND_PROPERTY = "command";       // command number
inline constexpr const char* FIELD_PROPERTY = "field";           // help field number
inline constexpr const char* HELP_TOPIC_PROPERTY = "helpTopic";  // F1 help page

class CommandEvent : public QEvent {
 public:
  static QEvent::Type eventType();
  explicit CommandEvent(int command, QString argument = QString());
  int command() const { return command_; }
  // Text carried with the command (the item chosen in a list, for example).
  const QString& argument() const { return argument_; }

 private:
  int command_;
  QString argument_;
};

// Queues a command for window; it is handled after the current event.
void post_command(QObject* window, int command, const QString& argument = QString());

// The numbers an object carries; 0 when it carries none.
int command_of(const QObject* object);
int field_of(const QObject* object);

// What happened to an object: it was selected, it became the current
// (focused) object, or it stopped being current.
enum class ObjectNotice { SELECTED, BECAME_CURRENT, STOPPED_CURRENT };

// Selected: posts the object's command to window. Became current: shows the
// hint for its field number in the help bar of its window (empty when the
// number has no hint). Stopped being current: empties that help bar. Objects
// without a field number leave the help bar alone.
void ActionFunction(QObject* object, QWidget* window, ObjectNotice notice);

}  // namespace tarn
