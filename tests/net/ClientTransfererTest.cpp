// The client's requests against a scripted server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "NetLoop.h"
#include "NetTestSupport.h"
#include "model/Cp1251.h"
#include "net/ClientTransferer.h"
#include "session/SessionTypes.h"
#include "support/TempDir.h"

namespace orv {
namespace {

using namespace orv::literals;
using test::Bytes;
using test::Hex;
using test::Int;
using test::Z;
namespace fs = std::filesystem;

// Answers each request with the payload scripted for its kind; remembers what
// it received.
class ScriptedServer : public test::Probe<> {
 public:
  std::map<std::uint8_t, std::string> replies;
  std::map<std::uint8_t, std::uint8_t> replyKind;  // answer with another kind
  std::vector<std::pair<std::uint8_t, std::string>> requests;
  bool silent = false;
  void HandleMessage(std::uint8_t kind) override {
    Probe::HandleMessage(kind);
    // Kinds that compare below mkTestList are only recorded in handled by Probe and get no reply,
    // so a reset or error sent by the client is never answered and never lands in requests.
    if (kind < mkTestList) return;
    requests.emplace_back(kind, Received.Data());
    if (silent) return;
    // replyKind lets a test answer a request with a message of another kind, as the late-reply
    // test does to send a stray mkQuestion in answer to mkAnswer.
    const auto k = replyKind.count(kind) ? replyKind[kind] : kind;
    // The map's operator[] inserts an empty string for an unscripted kind, so any request without
    // a script is answered with an empty payload.
    QueueMessage(k, replies[kind]);
  }
};

// The question header of the question file layout, no answers.
std::string QHeader(std::string_view text, std::string_view name) {
  // Text length as a big-endian 16-bit value, then the fixed fields, then the name and the text;
  // the name carries no length prefix, and every name the tests pass here is twelve characters
  // long. With a five-byte text the header is 13 + 12 + 5 = 30 bytes.
  return test::BE16(unsigned(text.size())) + Bytes({1}) + test::BE16(0) + Bytes({0, 0, 0, 0}) +
         test::BE16(0) + test::BE16(0) + std::string(name) + std::string(text);
}

class ClientTest : public ::testing::Test {
 protected:
  // SetWorkDir makes a private subfolder inside the temporary folder, and pointing the loop at the
  // wire lets a request that waits pump its packets to the server and back.
  ClientTest() {
    client.SetWorkDir(dir.path().string());
    loop.wire = &wire;
  }
  test::TempDir dir;
  test::NetLoop loop;
  // Members are built in declaration order, so loop exists before the client that takes it, and
  // wire comes last because it refers to both client and server.
  TClientTransferer client{nullptr, loop};
  ScriptedServer server;
  test::Wire wire{client, server};
};

// The first reply carries the options only, and the tests list stays empty. The second transferer
// gets the same options followed by two caption and comment pairs.
TEST_F(ClientTest, TestListFillsTheOptionsAndTheTestsInServerOrder) {
  const std::string options =
      Z("Группа"_w) + Int(14) + Int(12) + Int(100) + Int(0x1234) + Bytes({1}) + Int(-5);
  server.replies[mkTestList] = options;
  ASSERT_TRUE(client.RequestTestList());
  EXPECT_TRUE(client.NetSettings.Tests.empty());
  EXPECT_EQ(client.NetSettings.LogoAdditionField, "Группа"_w);
  EXPECT_EQ(client.NetSettings.AnimateSpeed, 0x1234);
  EXPECT_TRUE(client.NetSettings.ShowPreMark);
  EXPECT_EQ(client.NetSettings.BackColor, -5);

  // A second transferer needs its own wire; repointing loop.wire makes its waits pump wire2
  // instead of the fixture's wire.
  TClientTransferer second(nullptr, loop);
  test::Wire wire2(second, server);
  loop.wire = &wire2;
  server.replies[mkTestList] = options + Z("B") + Z("b") + Z("A") + Z("a");
  ASSERT_TRUE(second.RequestTestList());
  // The pairs keep the server's order, "B" before "A", with no sorting; the file name is not sent
  // and stays empty.
  ASSERT_EQ(second.NetSettings.Tests.size(), 2u);
  EXPECT_EQ(second.NetSettings.Tests[0].Caption, "B");
  EXPECT_EQ(second.NetSettings.Tests[1].Comment, "a");
  EXPECT_TRUE(second.NetSettings.Tests[0].FileName.empty());
}

TEST_F(ClientTest, RequestsCarryTheirPayloads) {
  TTestSettings s;
  s.QuestsCount = 7;
  s.MissedCount = 2;
  s.TimeLimitForAlTest = true;
  server.replies[mkChooseTest] =
      Int(-1) + Bytes({1, 0}) + Int(7) + Bytes({0, 1}) + Int(-1) + Int(2);
  ASSERT_TRUE(client.SendLogin("Иванов"_w, "10А"_w));
  // ChooseTest restarts the seconds count: 99 before it, 0 after.
  client.Seconds = 99;
  ASSERT_TRUE(client.ChooseTest(2));
  EXPECT_EQ(client.Seconds, 0);
  EXPECT_EQ(client.Settings.QuestsCount, 7);
  EXPECT_EQ(client.Settings.MissedCount, 2);
  EXPECT_TRUE(client.Settings.TimeLimitForAlTest);
  EXPECT_TRUE(client.Settings.AnswersByOrder);
  EXPECT_FALSE(client.Settings.QuestsByOrder);
  for (int i = 0; i < 125; ++i) client.CountSecond();
  ASSERT_TRUE(client.SendAnswer(arAnswered, "Париж"_w, 80));
  // Outcome 9 is none of the known outcomes.
  ASSERT_TRUE(client.SendAnswer(9, "", 0));
  // Login, choice and two answers; the replies themselves are not counted.
  ASSERT_EQ(server.requests.size(), 4u);
  EXPECT_EQ(server.requests[0].second, Z("Иванов"_w) + Z("10А"_w));
  // The index, then the resume extension's tag, which a server of the
  // documented layout never reads.
  EXPECT_EQ(server.requests[1].second, Int(2) + std::string(kResumeTag));
  // Outcome byte 1 for arAnswered, the zero-terminated text, the mark 80, then the seconds.
  EXPECT_EQ(server.requests[2].second, Bytes({1}) + Z("Париж"_w) + Int(80) + Int(125));
  EXPECT_EQ(Hex(server.requests[2].second.substr(server.requests[2].second.size() - 4)),
            "00 00 00 7D");
  EXPECT_EQ(server.requests[3].second[0], 0) << "an unknown outcome travels as 0";
}

TEST_F(ClientTest, QuestionWithPictureIsWrittenIntoThePrivateFolder) {
  // After the header, the item holds its size, 3, and then that many bytes.
  server.replies[mkQuestion] = Bytes({1}) + QHeader("Что это?"_w, "PICTUREA.JPG") + Int(3) + "xyz";
  ASSERT_TRUE(client.RequestQuestion());
  // WorkDir ends with a separator (AttachFile is WorkDir plus the name), so parent_path yields the
  // private folder itself.
  const fs::path folder = fs::path(client.WorkDir).parent_path();
  EXPECT_EQ(folder.parent_path(), dir.path()) << "a folder of its own inside the given one";
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // Only the owner may read, write or enter the private folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(client.Question.AttachFile, client.WorkDir + "PICTUREA.JPG");
  EXPECT_EQ(client.Question.AttachType, atPicture);
  EXPECT_EQ(test::ReadFileBytes(client.Question.AttachFile), "xyz");
  EXPECT_EQ(client.Question.Text, "Что это?"_w);

  // Deleting the question's attachments removes the written file, so the folder is left empty.
  client.DeleteAttachments(client.Question);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ClientTest, RequestQuestionFailsAndKeepsTheLastQuestion) {
  // A question with no attachment item succeeds and sets the text every failing case must leave in
  // place.
  server.replies[mkQuestion] = Bytes({1}) + QHeader("first", "NONONONO.NON");
  ASSERT_TRUE(client.RequestQuestion());
  const struct {
    const char* what;
    std::string reply;
  } cases[] = {
      {"no question left", Bytes({0})},
      {"size larger than the bytes left",
       Bytes({1}) + QHeader("x", "PICTUREB.JPG") + Int(100) + "abc"},
      {"block cut short", Bytes({1}) + QHeader("x", "NONONONO.NON").substr(0, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.replies[mkQuestion] = c.reply;
    EXPECT_FALSE(client.RequestQuestion());
    EXPECT_EQ(client.Question.Text, "first");
  }
  // A failed reply writes nothing, not even the three bytes "abc" of the oversized item.
  EXPECT_TRUE(fs::is_empty(fs::path(client.WorkDir)));
}

TEST_F(ClientTest, AnAttachmentTheServerLeftOutArrivesEmpty) {
  // The server had no file for the question's picture and sent no item.
  server.replies[mkQuestion] = Bytes({1}) + QHeader("без файла"_w, "PICTUREA.JPG");
  ASSERT_TRUE(client.RequestQuestion());
  EXPECT_EQ(client.Question.Text, "без файла"_w);
  EXPECT_EQ(client.Question.AttachFile, client.WorkDir + "PICTUREA.JPG");
  EXPECT_EQ(client.Question.AttachType, atPicture);
  EXPECT_TRUE(fs::exists(client.Question.AttachFile));
  EXPECT_EQ(test::ReadFileBytes(client.Question.AttachFile), "");
  EXPECT_TRUE(client.AttachError.empty());
}

TEST_F(ClientTest, AnAttachmentThatCannotBeWrittenIsLeftOutAndSaysWhy) {
  // A folder stands where the file would go: no one can write it.
  fs::create_directory(fs::path(client.WorkDir) / "PICTUREA.JPG");
  server.replies[mkQuestion] = Bytes({1}) + QHeader("x", "PICTUREA.JPG") + Int(3) + "xyz";
  ASSERT_TRUE(client.RequestQuestion()) << "the question itself arrived";
  EXPECT_EQ(client.Question.Text, "x");
  // The question is kept without an attachment, and AttachError names the file it could not write.
  EXPECT_EQ(client.Question.AttachFile, kNoAttachFile);
  EXPECT_EQ(client.Question.AttachType, atNone);
  EXPECT_NE(client.AttachError.find("PICTUREA.JPG"), std::string::npos) << client.AttachError;

  // The next question's attachment is written again, and the error is gone.
  fs::remove(fs::path(client.WorkDir) / "PICTUREA.JPG");
  ASSERT_TRUE(client.RequestQuestion());
  EXPECT_EQ(client.Question.AttachFile, client.WorkDir + "PICTUREA.JPG");
  EXPECT_TRUE(client.AttachError.empty());
}

TEST_F(ClientTest, NamesFromTheNetworkNeverLeaveTheFolder) {
  // The name climbs out of the private folder, so the attachment is refused and its four bytes are
  // written nowhere.
  server.replies[mkQuestion] = Bytes({1}) + QHeader("x", "../../EVIL12") + Int(4) + "evil";
  ASSERT_TRUE(client.RequestQuestion());
  EXPECT_EQ(client.Question.AttachFile, kNoAttachFile);
  EXPECT_TRUE(fs::is_empty(fs::path(client.WorkDir)));
  // Every entry left under the temporary folder is a directory, so the refused file exists
  // nowhere.
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_TRUE(e.is_directory()) << e.path();
}

TEST_F(ClientTest, AResetOrAnErrorWhileWaitingFailsTheRequest) {
  // The server stays silent, so the client waits; the step added to the loop runs during that wait
  // and delivers the reset or error in place of a reply.
  for (std::uint8_t kind : {mkReset, mkError}) {
    server.silent = true;
    loop.Add([&] { server.QueueMessage(kind, {}); });
    EXPECT_FALSE(client.RequestQuestion());
    EXPECT_FALSE(client.Waiting);
    server.silent = false;
  }
  // Then the next request works again.
  server.replies[mkLogin] = "";
  EXPECT_TRUE(client.SendLogin("a", "b"));
}

TEST_F(ClientTest, TheClientsOwnResetEndsTheWait) {
  server.silent = true;
  // The reset is started from inside the wait; Pump then delivers the mkReset the client queued
  // for the server.
  loop.Add([&] { client.ResetTransfer(true); });
  EXPECT_FALSE(client.RequestQuestion());
  wire.Pump();
  EXPECT_EQ(server.handled.back().first, mkReset);
}

TEST_F(ClientTest, AnInterruptionTellsTheServerOnlyWhenSomethingIsInFlight) {
  std::vector<std::uint8_t> kinds;
  // The wrapper records each outgoing kind from byte 6 of the packet and then forwards the packet
  // to the original sender, so the wire still carries it.
  const auto send = client.OnSendPacket;
  client.OnSendPacket = [&](TConnection c, std::string_view p) {
    kinds.push_back(static_cast<std::uint8_t>(p[6]));
    send(c, p);
  };
  // Between requests: nothing is sent.
  client.Interrupt();
  wire.Pump();
  EXPECT_TRUE(kinds.empty());
  EXPECT_TRUE(server.handled.empty());

  // While a reply is awaited: the request fails and the server gets an mkReset.
  server.silent = true;
  // The interruption runs during the wait for the mkQuestion reply, so both the request and the
  // mkReset reach the server.
  loop.Add([&] { client.Interrupt(); });
  EXPECT_FALSE(client.RequestQuestion());
  wire.Pump();
  EXPECT_EQ(kinds, (std::vector<std::uint8_t>{mkQuestion, mkReset}));
  ASSERT_FALSE(server.handled.empty());
  EXPECT_EQ(server.handled.back().first, mkReset);
}

TEST_F(ClientTest, AfterTheConnectionIsLostEveryRequestFailsAtOnce) {
  server.silent = true;
  loop.Add([&] { client.ConnectionLost(); });
  EXPECT_FALSE(client.RequestQuestion());
  // The ConnectionLost step was used up, so a later request has no step left to end its wait.
  EXPECT_TRUE(loop.Empty());
  // No step is left: a request that waited would stall the loop.
  EXPECT_FALSE(client.SendAnswer(arAnswered, "", 0));
  EXPECT_FALSE(client.RequestTestList());
}

TEST_F(ClientTest, ALateReplyOfAnotherKindIsNotTakenForTheAwaitedOne) {
  // The first reply to mkAnswer arrives as an mkQuestion carrying one zero byte. The client must
  // not take it as its answer. The loop step then stops the substitution and sends the real
  // mkAnswer.
  server.replyKind[mkAnswer] = mkQuestion;
  server.replies[mkAnswer] = Bytes({0});
  loop.Add([&] {
    server.replyKind.clear();
    server.QueueMessage(mkAnswer, {});
  });
  EXPECT_TRUE(client.SendAnswer(arInterrupted, "", 0));
}

TEST_F(ClientTest, ABadPacketFromTheServerFailsTheRequestAndClosesAfterTheNotice) {
  std::vector<std::string> toServer;
  bool closed = false;
  // Outgoing packets are captured here instead of being delivered, and with no wire on the loop
  // nothing is pumped to the server.
  client.OnSendPacket = [&](TConnection, std::string_view p) { toServer.emplace_back(p); };
  client.OnCloseConnection = [&](TConnection) { closed = true; };
  loop.wire = nullptr;
  loop.Add([&] { client.ReceivePacket(Bytes({0x02, 0, 0, 0, 0, 0x80, 0xA3, 0, 0, 0x04})); });
  EXPECT_FALSE(client.RequestQuestion());
  // The mkQuestion request first, then the mkError notice; the connection closes only after that
  // notice has been sent.
  ASSERT_EQ(toServer.size(), 2u);
  EXPECT_EQ(static_cast<std::uint8_t>(toServer[1][6]), mkError);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(client.RequestTestList()) << "nothing is sent on a closing connection";
}

TEST_F(ClientTest, ThePrivateFolderGoesWithTheTransferer) {
  // The fixture's own client keeps its folder in `dir` all along.
  const fs::path fixtureFolder = fs::path(client.WorkDir).parent_path();
  fs::path first, second;
  {
    TClientTransferer c(nullptr, loop);
    c.SetWorkDir(dir.path().string());
    ASSERT_FALSE(c.WorkDir.empty()) << "no private folder was made";
    first = fs::path(c.WorkDir).parent_path();
    ASSERT_EQ(first.parent_path(), dir.path());
    ASSERT_TRUE(fs::is_directory(first));
    test::WriteFileBytes(first / "LEFTOVER.JPG", "x");

    // Moving to another folder takes the old private folder away at once.
    c.SetWorkDir(dir.path().string());
    second = fs::path(c.WorkDir).parent_path();
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(first));
    ASSERT_TRUE(fs::is_directory(second));
    test::WriteFileBytes(second / "LEFTOVER.JPG", "x");
  }
  EXPECT_FALSE(fs::exists(second));
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path());
  // Only the fixture client's folder remains, since that client is still alive.
  EXPECT_EQ(left, std::vector<fs::path>{fixtureFolder}) << "nothing else stays behind";
}

}  // namespace
}  // namespace orv
