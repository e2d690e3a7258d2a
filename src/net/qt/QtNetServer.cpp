#include "net/qt/QtNetServer.h"

#include <QHostInfo>
#include <QPointer>

#include "net/qt/QtSocketWrite.h"

namespace orv {

namespace {

QTcpSocket* SocketOf(TConnection c) {
  return static_cast<QTcpSocket*>(c);
}

// Reads in blocks of this size; the stream is cut into packets by their
// headers, so a read may hold parts of several.
constexpr qint64 kReadBlock = 16 * 1024;

}  // namespace

TQtNetServer::TQtNetServer(TConnectionList& list) : list_(list) {
  list_.SendPacket = [](TConnection c, std::string_view packet) {
    WritePacket(*SocketOf(c), packet);
  };
  // Closing waits for what was written (the error notice) to leave; the
  // disconnected signal then removes the connection.
  list_.CloseConnection = [](TConnection c) { SocketOf(c)->disconnectFromHost(); };
  QObject::connect(&server_, &QTcpServer::newConnection, [this] { Accept(); });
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
  server_.setMaxPendingConnections(1024);
  server_.setListenBacklogSize(1024);
  return server_.listen(address, port);
}

void TQtNetServer::Accept() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    TConnection c = socket;
    QHostAddress peer = socket->peerAddress();
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped) peer = QHostAddress(v4);
    const QString address = peer.toString();
    list_.Connect(c, address.toStdString(), socket->peerPort());
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      char buffer[kReadBlock];
      while (socket->bytesAvailable() > 0) {
        const qint64 n = socket->read(buffer, sizeof buffer);
        if (n <= 0) break;
        list_.DataReceived(socket, std::string_view(buffer, static_cast<std::size_t>(n)));
        if (socket->state() != QAbstractSocket::ConnectedState) break;
      }
      // What the reads produced (acknowledgements, replies) leaves now rather
      // than on the next turn of the loop.
      if (socket->state() == QAbstractSocket::ConnectedState) socket->flush();
    });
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

void TQtNetServer::Deactivate() {
  list_.ResetAll();
  // The resets were written; give them to the system before the sockets go.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->flush();
  server_.close();
}

}  // namespace orv
