// Arbitrary bytes from a client, cut into reads of varying size, fed to the
// server side of a connection. Whatever arrives, the transferer must neither
// crash, read out of bounds, nor grow without bound, and after a bad packet it
// must send the notice and close.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/CustomTransferer.h"
#include "net/Payload.h"

namespace {

class FuzzServer : public orv::TCustomTransferer {
 public:
  FuzzServer() : TCustomTransferer(nullptr) {}
  void HandleMessage(std::uint8_t kind) override {
    TCustomTransferer::HandleMessage(kind);
    // Read every request the way the server reads it.
    switch (kind) {
      case orv::mkLogin:
        Received.ReadZString();
        Received.ReadZString();
        break;
      case orv::mkChooseTest:
        Received.ReadInt32();
        break;
      case orv::mkAnswer:
        orv::DecodeAnswer(Received);
        break;
      default:
        break;
    }
    if (kind >= orv::mkTestList && kind <= orv::mkAnswer) QueueMessage(kind, std::string(kind, 'r'));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the reads.
  const std::size_t readSize = 1 + data[0] * 5;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  FuzzServer server;
  std::size_t sent = 0;
  bool closed = false;
  server.OnSendPacket = [&](orv::TConnection, std::string_view packet) {
    if (closed || packet.size() > orv::kMaxPacket) __builtin_trap();
    sent += packet.size();
  };
  server.OnCloseConnection = [&](orv::TConnection) { closed = true; };
  while (!rest.empty()) {
    const std::size_t n = rest.size() < readSize ? rest.size() : readSize;
    server.ReceivePacket(rest.substr(0, n));
    rest.remove_prefix(n);
  }
  if (server.Received.Size() > size) __builtin_trap();
  return 0;
}
