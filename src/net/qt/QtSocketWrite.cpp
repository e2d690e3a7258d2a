#include "net/qt/QtSocketWrite.h"

#include <sys/socket.h>

#include <cerrno>

namespace orv {

void WritePacket(QTcpSocket& socket, std::string_view packet) {
  std::size_t sent = 0;
  // Only with nothing queued in Qt's buffer, or the bytes would overtake it.
  if (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() == 0) {
    const qintptr fd = socket.socketDescriptor();
    while (fd >= 0 && sent < packet.size()) {
      const ssize_t n = ::send(static_cast<int>(fd), packet.data() + sent, packet.size() - sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // full or failed: Qt's buffer takes the rest and finds out which
      }
    }
  }
  if (sent < packet.size())
    socket.write(packet.data() + sent, static_cast<qint64>(packet.size() - sent));
}

}  // namespace orv
