// The same training run through the windows in the "C" locale and in one
// that writes numbers with a decimal comma (as a German user's settings make
// it): the data is read with its decimals, the setup fields read back what
// they show, and the saved network, the error history, the result listing
// and a data listing come out byte for byte the same.
#include <clocale>

#include "core/data_listing.h"
#include "shell/train_run.h"
#include "shell/train_setup.h"
#include "tests/support/decimal_comma_locale.h"
#include "train_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

struct RunFiles {
  std::string network;
  std::string history;
  std::string outputs_listing;
  std::string data_listing;
  QString eta_field;
  float first_input_min = 0.0f;
  float first_input_max = 0.0f;
};

// Trains the iris example for a few iterations in the given locale, saves
// the history and the network and lists the outputs and the data file.
RunFiles train_iris(const std::string& locale) {
  RunFiles files;
  const ProcessLocale in_locale(locale);
  if (!in_locale.active()) return files;
  ExampleNetwork net("iris");
  BoxAnswers boxes;
  if (!net.readHeader()) return files;

  Steps steps;
  steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget* setup) {
    files.eta_field = field_text(setup, "TSFETA");
    setup->findChild<QLineEdit*>(QStringLiteral("TSFNITER"))->setText(QStringLiteral("12"));
    post(setup, TRAIN_SETUP_OK);
  });
  {
    TRAIN_SETUP window(net.setup);
    if (!window.run() || !net.load()) return files;
  }
  files.first_input_min = net.storage.input_min[0];
  files.first_input_max = net.storage.input_max[0];

  TRAIN_RUN run(net.setup, net.storage, net.patterns);
  QWidget* window = run.widget();
  steps.when([&] { return run.completed(); }, [&] { post(window, TRAIN_SAVE_HISTORY); });
  steps.window(QStringLiteral("FILE_WINDOW"), [](QWidget* chooser) { post(chooser, FILE_OK); });
  steps.when([&] { return exists("iris.err"); }, [&] { post(window, TRAIN_BROWSE_OUTPUTS); });
  steps.window(QStringLiteral("BROWSE_WINDOW"), [&](QWidget* browse) {
    files.outputs_listing = read_text("_tmpout.dat");
    browse->findChild<QAction*>(QStringLiteral("PD_BROWSE_EXIT"))->trigger();
  });
  steps.when([] { return !visible_window(QStringLiteral("BROWSE_WINDOW")); },
             [&] { post(window, TRAIN_SAVE_NETWORK); });
  steps.window(QStringLiteral("FILE_WINDOW"),
               [](QWidget* chooser) { choose_file(chooser, QStringLiteral("trained.net")); });
  steps.when([&] { return run.run_state().saved; }, [&] { post(window, TRAIN_CLOSE); });
  run.run();
  if (!steps.finished() || !boxes.shown.empty()) return files;

  files.network = read_text(net.dir.file("trained.net"));
  files.history = read_text(net.dir.file("iris.err"));
  if (ListDataFile(net.dir.file("iris.dat"), net.dir.file("listing")) > 0)
    files.data_listing = read_text(net.dir.file("listing"));
  return files;
}

}  // namespace

class DecimalCommaTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(open_build_data_file()); }

  void aDecimalCommaLocaleReadsAndWritesTheSameBytes() {
    const std::string comma = decimal_comma_locale();
    if (comma.empty()) QSKIP("no decimal-comma locale is installed and localedef cannot make one");

    const RunFiles plain = train_iris("C");
    QVERIFY2(!plain.network.empty(), "the run in the C locale did not finish");
    const RunFiles german = train_iris(comma);
    QVERIFY2(!german.network.empty(), "the run in the decimal-comma locale did not finish");

    // Fisher's sepal lengths run from 4.3 to 7.9 cm: read with their decimals.
    QCOMPARE(german.first_input_min, 4.3f);
    QCOMPARE(german.first_input_max, 7.9f);
    QCOMPARE(german.eta_field, QStringLiteral("0.100000"));
    QCOMPARE(german.eta_field, plain.eta_field);
    QVERIFY(german.network.find(',') == std::string::npos);
    QVERIFY(german.history.find(',') == std::string::npos);
    QVERIFY(german.network == plain.network);
    QVERIFY(german.history == plain.history);
    QVERIFY(!plain.outputs_listing.empty());
    QVERIFY(german.outputs_listing == plain.outputs_listing);
    QVERIFY(!plain.data_listing.empty());
    QVERIFY(german.data_listing == plain.data_listing);
  }
};

QTEST_MAIN(DecimalCommaTest)
#include "test_decimal_comma.moc"
