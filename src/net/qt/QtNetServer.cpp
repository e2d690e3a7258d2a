#include "net/qt/QtNetServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <QHostInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "net/qt/QtSocketWrite.h"

namespace orv {

namespace {

QTcpSocket* SocketOf(TConnection c) {
  return static_cast<QTcpSocket*>(c);
}

// Reads in blocks of this size; the stream is cut into packets by their
// headers, so a read may hold parts of several.
constexpr qint64 kReadBlock = 16 * 1024;

// Connections Qt may have accepted before the server takes them.
constexpr int kPendingBatch = 64;

void SetKeepAlive(QTcpSocket& socket, const TQtServerLimits& limits) {
  socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  const int fd = static_cast<int>(socket.socketDescriptor());
  if (fd < 0) return;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &limits.KeepAliveIdle, sizeof(int));
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &limits.KeepAliveInterval, sizeof(int));
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &limits.KeepAliveCount, sizeof(int));
}

}  // namespace

int DefaultConnectionCap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 100000;
  const long files = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1u << 30));
  // Kept free: the process's own files, a test archive and its attachments
  // per request, the statistics store and its spool, and a batch of
  // connections accepted but not yet taken.
  const long reserve = std::max(64L, files / 10) + kPendingBatch;
  return static_cast<int>(std::max(1L, files - reserve));
}

TQtNetServer::TQtNetServer(TConnectionList& list, TQtServerLimits limits)
    : list_(list),
      limits_(limits),
      cap_(limits.MaxConnections > 0 ? limits.MaxConnections : DefaultConnectionCap()) {
  // A client that does not read what it is sent (its system's buffer and
  // ours are full) is not read from either until it does: what one
  // connection holds stays bounded, and a flood of requests waits in the
  // client's own system.
  list_.SendPacket = [this](TConnection c, std::string_view packet) {
    QTcpSocket* socket = SocketOf(c);
    WritePacket(*socket, packet);
    if (socket->bytesToWrite() > 0) list_.HoldInput(c, true);
  };
  // Closing waits for what was written (the error notice) to leave; the
  // disconnected signal then removes the connection.
  list_.CloseConnection = [](TConnection c) { SocketOf(c)->disconnectFromHost(); };
  QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
  QObject::connect(&server_, &QTcpServer::acceptError,
                   [this](QAbstractSocket::SocketError) { AcceptFailed(); });
  grace_.setInterval(1000);
  QObject::connect(&grace_, &QTimer::timeout, [this] { list_.Tick(); });
  grace_.start();
}

// Out of descriptors (or another failure of accept): trying again at once
// fails again at once, so accepting pauses, longer each time it fails.
void TQtNetServer::AcceptFailed() {
  ++failedAccepts_;
  server_.pauseAccepting();
  acceptPause_ = acceptPause_ == 0 ? limits_.AcceptPauseMillis
                                   : std::min(acceptPause_ * 2, limits_.AcceptPauseLongestMillis);
  QTimer::singleShot(acceptPause_, &server_, [this] {
    if (server_.isListening()) server_.resumeAccepting();
  });
}

TQtNetServer::~TQtNetServer() {
  Deactivate();
  for (const auto& [socket, id] : lookups_) QHostInfo::abortHostLookup(id);
  lookups_.clear();
  list_.SendPacket = nullptr;
  list_.CloseConnection = nullptr;
}

bool TQtNetServer::Listen(quint16 port, const QHostAddress& address) {
  // A thousand clients connect within moments while the loop is busy with
  // the others: a short backlog (Qt's default is 50) overflows, and the
  // kernel then drops handshakes whose clients believe they are connected
  // until the server resets them.
  server_.setMaxPendingConnections(kPendingBatch);
  server_.setListenBacklogSize(1024);
  return server_.listen(address, port);
}

void TQtNetServer::Accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    acceptPause_ = 0;
    if (static_cast<int>(list_.Connections().size()) >= cap_) {
      ++refused_;
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    SetKeepAlive(*socket, limits_);
    socket->setReadBufferSize(limits_.ReadBuffer);
    TConnection c = socket;
    QHostAddress peer = socket->peerAddress();
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped) peer = QHostAddress(v4);
    const QString address = peer.toString();
    list_.Connect(c, address.toStdString(), socket->peerPort());
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { ReadFrom(socket); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                     [this, socket](qint64) { Written(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      if (const auto it = lookups_.find(socket); it != lookups_.end()) {
        QHostInfo::abortHostLookup(it->second);
        lookups_.erase(it);
      }
      list_.Disconnected(socket);
      socket->deleteLater();
    });
    // An error is not shown: the connection is closed, and its disconnected
    // signal removes it.
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                     [socket](QAbstractSocket::SocketError) {
                       if (socket->state() != QAbstractSocket::UnconnectedState) socket->abort();
                     });
    // A connection that never says anything holds a descriptor for nothing.
    QTimer::singleShot(limits_.IntroduceMillis, socket, [this, socket] {
      if (socket->state() == QAbstractSocket::ConnectedState && !list_.Introduced(socket))
        socket->abort();
    });
    // The host name arrives later; the connection may be gone by then.
    QPointer<QTcpSocket> guard(socket);
    lookups_[socket] =
        QHostInfo::lookupHost(address, socket, [this, guard, socket](const QHostInfo& info) {
          lookups_.erase(socket);
          if (!guard || info.error() != QHostInfo::NoError || info.hostName().isEmpty()) return;
          list_.HostNameFound(guard.data(), info.hostName().toStdString());
        });
  }
}

void TQtNetServer::ReadFrom(QTcpSocket* socket) {
  char buffer[kReadBlock];
  while (socket->bytesAvailable() > 0 && !list_.InputHeld(socket)) {
    const qint64 n = socket->read(buffer, sizeof buffer);
    if (n <= 0) break;
    list_.DataReceived(socket, std::string_view(buffer, static_cast<std::size_t>(n)));
    if (socket->state() != QAbstractSocket::ConnectedState) break;
  }
  // What the reads produced (acknowledgements, replies) leaves now rather
  // than on the next turn of the loop.
  if (socket->state() == QAbstractSocket::ConnectedState) socket->flush();
}

// The client took what waited for it: what it sent meanwhile is read.
void TQtNetServer::Written(QTcpSocket* socket) {
  if (socket->bytesToWrite() > 0 || !list_.InputHeld(socket)) return;
  list_.HoldInput(socket, false);
  if (socket->state() == QAbstractSocket::ConnectedState && !list_.InputHeld(socket))
    ReadFrom(socket);
}

qint64 TQtNetServer::LargestUnsent() const {
  qint64 most = 0;
  for (const QTcpSocket* socket : server_.findChildren<QTcpSocket*>())
    most = std::max(most, socket->bytesToWrite());
  return most;
}

void TQtNetServer::Deactivate() {
  list_.ResetAll();
  // The resets were written; give them to the system before the sockets go.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->flush();
  server_.close();
}

}  // namespace orv
