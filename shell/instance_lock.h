// One TARN per user: a lock file in the user's runtime directory (or in
// TARN_LOCK_DIR when that is set).
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace tarn {

class InstanceLock {
 public:
  InstanceLock();
  // False when another instance holds the lock.
  bool acquire();
  void release();
  static QString lockPath();

 private:
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace tarn
