#pragma once
// Writing a packet to a connected QTcpSocket without going through Qt's write
// buffer when that buffer is empty: the bytes go to the system at once, so a
// packet costs one system call and no copy, and the socket's write notifier
// is not switched on and off around each of the thousands of packets of an
// attachment. Whatever the system does not take at once (its buffer is full,
// or the connection has failed) goes to Qt's buffer, which keeps the order
// and reports errors as usual.

#include <QTcpSocket>
#include <string_view>

namespace orv {

void WritePacket(QTcpSocket& socket, std::string_view packet);

}  // namespace orv
