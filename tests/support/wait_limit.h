// A bound on one wait of a window test. A window that never comes, or one
// that comes and never goes, would otherwise hold the test in a window loop
// until the test driver kills the program; with a limit the test fails at
// once with a message naming what it waited for.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <utility>

namespace tarn::testing {

// How long a window test waits for the next thing it expects: far beyond
// what a step of these small runs takes, far below the driver's limit.
inline constexpr std::chrono::milliseconds WINDOW_WAIT{10000};

// Times one wait at a time. When the limit passes before the wait is
// stopped or replaced, give_up runs (it should end the wait, e.g. by setting
// the done flag of the window whose loop holds the test) and expired() and
// message() tell the test. Without give_up the test program ends there with
// the message: windows left inside nested loops cannot be unwound safely.
class WaitLimit {
 public:
  explicit WaitLimit(std::chrono::milliseconds limit = WINDOW_WAIT, std::function<void()> give_up = {})
      : limit_(limit), give_up_(std::move(give_up)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { expire(); });
  }
  // Starts timing a wait for what is described, from now.
  void await(const QString& awaited) {
    awaited_ = awaited;
    timer_.start(limit_);
  }
  void stop() { timer_.stop(); }
  bool expired() const { return expired_; }
  QByteArray message() const {
    return QStringLiteral("waited %1 ms for %2").arg(limit_.count()).arg(awaited_).toUtf8();
  }

 private:
  void expire() {
    expired_ = true;
    if (!give_up_) qFatal("%s", message().constData());
    give_up_();
  }

  std::chrono::milliseconds limit_;
  std::function<void()> give_up_;
  QString awaited_;
  QTimer timer_;
  bool expired_ = false;
};

}  // namespace tarn::testing
