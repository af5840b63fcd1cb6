// DATA_ENTER: a one-value prompt. Shows a prompt text and returns what the
// user typed (at most 39 characters), or an empty text when cancelled.
#pragma once

#include <QString>

#include "kit/kit_window.h"

class QLineEdit;

namespace tarn {

inline constexpr int DATA_ENTER_OK = 17001;
inline constexpr int DATA_ENTER_CANCEL = 17002;
inline constexpr int DATA_ENTER_LENGTH = 39;

class DATA_ENTER : public KitWindow {
 public:
  explicit DATA_ENTER(const QString& prompt);
  QString run();

 private:
  void accept();
  void cancel();
  bool keyPressed(QObject* watched, int key) override;

  QLineEdit* input_;
  QString result_;
  bool accepted_ = false;
};

}  // namespace tarn
