#include "shell/instance_lock.h"

#include <QDir>
#include <QStandardPaths>

namespace tarn {

QString InstanceLock::lockPath() {
  QString directory = qEnvironmentVariable("TARN_LOCK_DIR");
  if (directory.isEmpty()) directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (directory.isEmpty()) directory = QDir::tempPath();
  return QDir(directory).filePath(QStringLiteral("wtarn.lock"));
}

InstanceLock::InstanceLock() : lock_(std::make_unique<QLockFile>(lockPath())) {
  // The lock is held for the whole session, however long: only a lock whose
  // owner has died counts as stale.
  lock_->setStaleLockTime(0);
}

bool InstanceLock::acquire() { return lock_->tryLock(0); }

void InstanceLock::release() { lock_->unlock(); }

}  // namespace tarn
