/*
 * Turns an F1 key press into a modal help window. An application-wide event filter picks a topic
 * from the active menu item, the focused widget or the active window, in that order, and falls
 * back to the contents page. ShowHelpTopic then loads the page from the data file and returns when
 * the window is closed.
 */
#include "kit/help_window.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

#include "kit/cells.h"
#include "kit/command.h"
#include "kit/data_file.h"

namespace tarn {

namespace {

const QString CONTENTS_TOPIC = QStringLiteral("contents");

QString page_of(const QString& topic) { return QStringLiteral("help/") + topic + QStringLiteral(".html"); }

class F1Filter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
    // The help window runs its own event loop inside ShowHelpTopic, so F1 can arrive here again;
    // it is swallowed rather than opening a second window.
    if (showing_) return true;
    QString topic;
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->activeAction())
      topic = help_topic_of(menu->activeAction());
    if (topic.isEmpty()) topic = help_topic_of(QApplication::focusWidget());
    if (topic.isEmpty()) topic = help_topic_of(QApplication::activeWindow());
    if (topic.isEmpty()) topic = CONTENTS_TOPIC;
    showing_ = true;
    ShowHelpTopic(topic);
    showing_ = false;
    return true;
  }

 private:
  bool showing_ = false;
};

}  // namespace

// The search starts at the object itself, so its own topic wins over a parent's. A null object
// gives an empty topic.
QString help_topic_of(const QObject* object) {
  for (const QObject* o = object; o; o = o->parent()) {
    const QString topic = o->property(HELP_TOPIC_PROPERTY).toString();
    if (!topic.isEmpty()) return topic;
  }
  return QString();
}

HELP_WINDOW::HELP_WINDOW() : KitWindow(QStringLiteral("HELP_WINDOW")) {
  text_ = child<QTextBrowser>(QStringLiteral("HELP_TEXT"));
  // Relative links in a page are looked up in the help directory of the bundle.
  text_->setSearchPaths({data_file_resource(QStringLiteral("help"))});
  text_->setOpenExternalLinks(false);
  on(HELP_WINDOW_CLOSE, &HELP_WINDOW::close);
  setCloseCommand(HELP_WINDOW_CLOSE);
  CenterWindow(widget());
}

bool HELP_WINDOW::showTopic(const QString& topic) {
  if (!data_file_has(page_of(topic))) return false;
  // The resource path begins with a colon, so the prefix makes a URL such as
  // qrc:/tarn/help/contents.html.
  text_->setSource(QUrl(QStringLiteral("qrc") + data_file_resource(page_of(topic))));
  return true;
}

void HELP_WINDOW::close() { setDone(); }

void HELP_WINDOW::run() { ModalLoop(*this, QStringLiteral("TARN Help")); }

void ShowHelpTopic(const QString& topic) {
  HELP_WINDOW window;
  if (!window.showTopic(topic)) window.showTopic(CONTENTS_TOPIC);
  window.run();
}

void install_f1_help() {
  static F1Filter* filter = nullptr;
  if (filter) return;
  // Owned by the application object; the static pointer makes later calls do nothing.
  filter = new F1Filter(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace tarn
