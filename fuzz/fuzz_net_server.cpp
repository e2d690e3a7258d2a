// Arbitrary bytes from a client, cut into reads of varying size, fed to the
// server side of a connection that offers one test of three questions.
// Whatever arrives, the server must neither crash, read out of bounds, send an
// oversized packet, nor send anything after it asked to close.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "net/ServerTransferer.h"

namespace {

// Three questions, one naming an attachment that is not there; no files.
class FuzzTest : public orv::TTestSource {
 public:
  bool Open(const std::string& fileName, const std::string&) override { return fileName == "t"; }
  int QuestCount() override { return 3; }
  void ReadSettings(orv::TTestSettings&) override {}
  bool ReadQuestion(int index, orv::TTestQuestion& q) override {
    q = orv::TTestQuestion{};
    q.Text = "Q" + std::to_string(index);
    q.Answers.resize(static_cast<std::size_t>(index));
    if (index == 1) q.AttachFile = "/nonexistent/_$ORV_NET/ABSENT12.JPG";
    return true;
  }
  std::string GetCaption() override { return "T"; }
  std::string GetTestInfo() override { return "I"; }
  void SetTempBase(const std::string&) override {}
  std::string WorkingFolder() override { return "/nonexistent/_$ORV_NET/"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the reads.
  const std::size_t readSize = 1 + data[0] * 5;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  orv::TServerTransferer server(nullptr, std::make_unique<FuzzTest>());
  server.NetSettings.Tests.push_back({"T", "C", "t", ""});
  server.NetSettings.Tests.push_back({"U", "D", "missing", ""});
  server.DefaultSettings.QuestsCount = 3;
  bool closed = false;
  server.OnSendPacket = [&](orv::TConnection, std::string_view packet) {
    if (closed || packet.size() > orv::kMaxPacket || packet.size() < orv::kPacketOverhead)
      __builtin_trap();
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
