/*
 * Turns notices about an object into effects on its window, using numbers stored as dynamic
 * properties: selection queues a CommandEvent, and focus changes set or clear the help bar's text.
 */
#include "kit/command.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

#include "kit/help_bar.h"
#include "kit/help_texts.h"

namespace tarn {

QEvent::Type CommandEvent::eventType() {
  // Each registerEventType call reserves another number, so the static keeps one type for posting
  // and recognising commands.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

CommandEvent::CommandEvent(int command, QString argument)
    : QEvent(eventType()), command_(command), argument_(std::move(argument)) {}

void post_command(QObject* window, int command, const QString& argument) {
  // The event queue takes ownership of the event and deletes it, so it must be created with new.
  if (window) QCoreApplication::postEvent(window, new CommandEvent(command, argument));
}

namespace {
// A missing property and one that does not convert to a number both give 0.
int number_property(const QObject* object, const char* name) {
  if (!object) return 0;
  bool ok = false;
  const int value = object->property(name).toInt(&ok);
  return ok ? value : 0;
}
}  // namespace

int command_of(const QObject* object) { return number_property(object, COMMAND_PROPERTY); }
int field_of(const QObject* object) { return number_property(object, FIELD_PROPERTY); }

void ActionFunction(QObject* object, QWidget* window, ObjectNotice notice) {
  switch (notice) {
    case ObjectNotice::SELECTED:
      // Number 0 means no command, so nothing is posted for it.
      if (const int command = command_of(object)) post_command(window, command);
      return;
    case ObjectNotice::BECAME_CURRENT:
    case ObjectNotice::STOPPED_CURRENT: {
      // Only objects that carry a field number take part in the hints.
      if (!object || !object->property(FIELD_PROPERTY).isValid()) return;
      HELP_BAR* bar = HELP_BAR::of(window);
      if (!bar) return;
      bar->setText(notice == ObjectNotice::BECAME_CURRENT ? help_text_a(field_of(object)) : QString());
      return;
    }
  }
}

}  // namespace tarn
