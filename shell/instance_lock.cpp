#include "shell/instance_lock.h"

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>
#include <cstdio>

namespace tarn {

namespace {

const QByteArray RAISE_MESSAGE = QByteArrayLiteral("raise\n");
constexpr int CONNECT_WAIT_MS = 5000;

bool is_program_window(const QWidget* widget) {
  if (!widget->isVisible()) return false;  // minimized windows stay visible
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

// Under TARN_REPORT_RAISE the instance says on stderr which window it
// raised, so that tests started as separate processes can see it.
void report_raise(const QWidget* window) {
  if (qEnvironmentVariableIsEmpty("TARN_REPORT_RAISE")) return;
  const QByteArray name = window ? window->objectName().toLocal8Bit() : QByteArrayLiteral("nothing");
  std::fprintf(stderr, "WTARN raised %s\n", name.constData());
  std::fflush(stderr);
}

void read_requests(QLocalSocket* socket) {
  while (socket->canReadLine())
    if (socket->readLine() == RAISE_MESSAGE) report_raise(raise_program_window());
}

}  // namespace

QString InstanceLock::lockPath() {
  QString directory = qEnvironmentVariable("TARN_LOCK_DIR");
  if (directory.isEmpty()) directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (directory.isEmpty()) directory = QDir::tempPath();
  return QDir(directory).filePath(QStringLiteral("wtarn.lock"));
}

QString InstanceLock::socketPath() { return QFileInfo(lockPath()).dir().filePath(QStringLiteral("wtarn.socket")); }

InstanceLock::InstanceLock() : lock_(std::make_unique<QLockFile>(lockPath())) {
  // The lock is held for the whole session, however long: only a lock whose
  // owner has died counts as stale.
  lock_->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::acquire() {
  if (!lock_->tryLock(0)) return false;
  // Holding the lock, this instance owns the socket's name: a socket left
  // there belongs to an instance that died.
  const QString path = socketPath();
  QLocalServer::removeServer(path);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer* server = server_.get();
  QObject::connect(server, &QLocalServer::newConnection, server, [server] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { read_requests(socket); });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      read_requests(socket);
    }
  });
  // Without the socket the program still works; a later start then says
  // that it could not reach this one.
  server_->listen(path);
  return true;
}

void InstanceLock::release() {
  server_.reset();  // closing the server removes its socket
  lock_->unlock();
}

bool InstanceLock::askToRaise(QString& error) {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(CONNECT_WAIT_MS)) {
    const bool absent =
        socket.error() == QLocalSocket::ServerNotFoundError || socket.error() == QLocalSocket::ConnectionRefusedError;
    error = absent ? QStringLiteral("nothing answers at ") + socketPath() : socket.errorString();
    return false;
  }
  socket.write(RAISE_MESSAGE);
  if (!socket.waitForBytesWritten(CONNECT_WAIT_MS)) {
    error = socket.errorString();
    return false;
  }
  socket.disconnectFromServer();
  return true;
}

QWidget* raise_program_window() {
  QWidget* main = nullptr;
  QWidget* other = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!is_program_window(widget)) continue;
    if (widget->isMinimized()) widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    if (widget->objectName() == QLatin1String("MAIN_WINDOW"))
      main = widget;
    else if (!other)
      other = widget;
  }
  // An open modal window stays in front of the main window: it alone takes
  // input.
  QWidget* front = QApplication::activeModalWidget();
  if (main) {
    main->raise();
    if (!front) front = main;
  }
  if (!front) front = other;
  if (!front) return nullptr;
  front->show();
  front->raise();
  front->activateWindow();
  return front;
}

}  // namespace tarn
