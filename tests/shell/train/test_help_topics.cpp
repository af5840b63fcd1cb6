// F1 help of the training windows: every help topic their objects carry has
// a page in the data file, and F1 on a field shows the page of that field.
#include <QTextBrowser>

#include "kit/help_window.h"
#include "kit/kit_window.h"
#include "shell/train_setup.h"
#include "train_test_support.h"

using namespace tarn;
using namespace tarn::testing;

class HelpTopicsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(open_build_data_file()); }

  void everyTopicHasItsPage_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("setup") << "TRAIN_SETUP";
    QTest::newRow("run") << "TRAIN_RUN";
    QTest::newRow("auto-save") << "AUTO_SAVE";
  }
  void everyTopicHasItsPage() {
    QFETCH(QString, window);
    KitWindow loaded(window);
    QStringList topics;
    QList<QObject*> objects = loaded.widget()->findChildren<QObject*>();
    objects.prepend(loaded.widget());
    for (QObject* object : objects) {
      const QString topic = object->property("helpTopic").toString();
      if (!topic.isEmpty() && !topics.contains(topic)) topics << topic;
    }
    QVERIFY(topics.size() >= 1);
    for (const QString& topic : topics)
      QVERIFY2(data_file_has(QStringLiteral("help/") + topic + QStringLiteral(".html")), qPrintable(topic));
  }

  void f1OnAFieldShowsItsPage() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.readHeader());
    install_f1_help();
    TRAIN_SETUP window(net.setup);
    QString shown;
    Steps steps;
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget* w) {
      w->activateWindow();
      QLineEdit* eta = w->findChild<QLineEdit*>(QStringLiteral("TSFETA"));
      eta->setFocus();
      // The help window runs its own loop: press F1 after this step is over.
      QTimer::singleShot(0, eta, [eta] { QTest::keyClick(eta, Qt::Key_F1); });
    });
    steps.window(QStringLiteral("HELP_WINDOW"), [&](QWidget* help) {
      shown = help->findChild<QTextBrowser*>(QStringLiteral("HELP_TEXT"))->source().toString();
      post(help, HELP_WINDOW_CLOSE);
    });
    steps.window(QStringLiteral("TRAIN_SETUP"), [](QWidget* w) { post(w, TRAIN_SETUP_CANCEL); });
    window.run();
    QVERIFY(steps.finished());
    QVERIFY2(shown.endsWith(QStringLiteral("help/train_setup_controls.html")), qPrintable(shown));
  }
};

QTEST_MAIN(HelpTopicsTest)
#include "test_help_topics.moc"
