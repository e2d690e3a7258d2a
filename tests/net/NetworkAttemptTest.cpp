// Whole attempts over the network: a server transferer and a client
// transferer joined by a wire, the client's session engine answering through
// scripted clicks and timer seconds.

#include <gtest/gtest.h>

#include <filesystem>

#include "MemoryTest.h"
#include "NetLoop.h"
#include "model/Cp1251.h"
#include "net/ClientTransferer.h"
#include "net/NetworkQuestionSource.h"
#include "net/ServerTransferer.h"
#include "session/SessionFakes.h"

namespace orv {
namespace {

using namespace orv::literals;
namespace fs = std::filesystem;

// A typed-answer question "Qn" whose right answer is "an".
TTestQuestion InputQuestion(int n, int timeLimit = 0) {
  TTestQuestion q = test::SimpleQuestion(n, 1);
  q.QuestType = qtInput;
  q.Answers[0].Text = "a" + std::to_string(n);
  q.Answers[0].Prior = 1;
  q.TimeLimit = static_cast<std::uint16_t>(timeLimit);
  return q;
}

class NetworkAttempt : public ::testing::Test {
 protected:
  NetworkAttempt() {
    test::MemoryTest t;
    t.Caption = "Тест"_w;
    for (int i = 0; i < 3; ++i) t.Questions.push_back(InputQuestion(i));
    t.Questions[1].AttachFile = "PICTURE1.JPG";
    t.Files["PICTURE1.JPG"] = "picture";
    tests["t.ts2"] = t;
    answers.SetOnOk([this] { engine.AnswerGiven(); });
  }

  void Connect() {
    server =
        std::make_unique<TServerTransferer>(nullptr, std::make_unique<test::MemorySource>(tests));
    server->NetSettings.Tests.push_back({std::string("Тест"_w), "", "t.ts2", ""});
    server->NetSettings.BonusSystem = 100;
    server->DefaultSettings = defaults;
    server->SetWorkDir((serverDir.path() / "").string());
    server->OnQuestionSent = [this](TConnection, const std::string& text, int, const std::string&) {
      handedOut.push_back(text);
    };
    server->OnAnswer = [this](TConnection, int outcome, int mark, const std::string& text) {
      reports.push_back({std::uint8_t(outcome), text, mark, server->Seconds});
    };
    server->OnTestFinished = [this](TConnection, int seconds) {
      finishedSeconds.push_back(seconds);
    };
    wire = std::make_unique<test::Wire>(*server, client);
    auto sendToServer = client.OnSendPacket;
    client.OnSendPacket = [this, sendToServer](TConnection c, std::string_view p) {
      kindsToServer.push_back(static_cast<std::uint8_t>(p[6]));
      sendToServer(c, p);
    };
    loop.wire = wire.get();
    client.SetWorkDir(clientDir.path().string());
    ASSERT_TRUE(client.RequestTestList());
    ASSERT_EQ(client.NetSettings.Tests.size(), 1u);
    ASSERT_TRUE(client.SendLogin("Иванов"_w, "10А"_w));
    ASSERT_TRUE(client.ChooseTest(0));
  }

  void Run() {
    TNetworkQuestionSource source(client, std::string("Тест"_w));
    engine.RunAttempt(source);
    EXPECT_TRUE(loop.Empty()) << "every scripted step was used";
  }

  void Type(const std::string& text) {
    loop.Add([this, text] {
      answers.SetInputText(text);
      answers.PressOk();
    });
  }
  void Seconds(int n) {
    for (int i = 0; i < n; ++i)
      loop.Add([this] {
        engine.tmrGlobalTimeTimer();
        engine.tmrLimitTimer();
      });
  }

  std::vector<int> HandedOut() const {
    std::vector<int> out;
    for (const auto& t : handedOut) out.push_back(std::stoi(t.substr(1)));
    return out;
  }

  test::FixedClock clock;
  std::map<std::string, test::MemoryTest> tests;
  TTestSettings defaults = [] {
    TTestSettings s;
    s.QuestsCount = 3;
    s.QuestsByOrder = true;
    s.MissedCount = 1;
    return s;
  }();
  test::TempDir serverDir, clientDir;
  test::NetLoop loop;
  TClientTransferer client{nullptr, loop};
  std::unique_ptr<TServerTransferer> server;
  std::unique_ptr<test::Wire> wire;
  TAnswersModel answers;
  test::FakeRightAnswer right;
  test::FakeResult result;
  test::FakePresentation presentation;
  test::FakeMessages messages;
  TNetworkSessionEngine engine{TSessionHost{.Loop = &loop,
                                            .Answers = &answers,
                                            .RightAnswer = &right,
                                            .Result = &result,
                                            .Presentation = &presentation,
                                            .Messages = &messages,
                                            .AnswersModel = &answers},
                               client};

  std::vector<std::string> handedOut;
  std::vector<TAnswerReport> reports;
  std::vector<int> finishedSeconds;
  std::vector<std::uint8_t> kindsToServer;
};

TEST_F(NetworkAttempt, EveryQuestionIsAnsweredAndReported) {
  Connect();
  Seconds(2);
  Type("a0");
  Seconds(3);
  Type("wrong");
  Type("a2");
  Run();
  EXPECT_EQ(HandedOut(), (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].Outcome, arAnswered);
  EXPECT_EQ(reports[0].AnswerText, "[a0]");
  EXPECT_EQ(reports[1].AnswerText, "[wrong]");
  EXPECT_EQ(reports[0].Seconds, 2) << "seconds of the attempt's clock";
  EXPECT_EQ(reports[2].Seconds, 5);
  EXPECT_EQ(reports[2].Mark, engine.Mark());
  EXPECT_EQ(finishedSeconds, (std::vector<int>{5}));
  EXPECT_EQ(engine.AnsweredCount(), 3);
  EXPECT_EQ(result.mark, engine.Mark());
  EXPECT_TRUE(messages.calls.empty());
  // The picture came through, was shown, and is gone from both sides.
  const auto attach = std::find_if(presentation.events.begin(), presentation.events.end(),
                                   [](const std::string& e) { return e.rfind("attach", 0) == 0; });
  ASSERT_NE(attach, presentation.events.end());
  EXPECT_NE(attach->find("PICTURE1.JPG"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(fs::path(client.WorkDir)));
  EXPECT_TRUE(fs::is_empty(serverDir.path() / "_$ORV_NET"));
}

// The second question's picture cannot be written on the client: the error
// handler logs it, the question is asked without its picture, and the attempt
// goes on to the end.
TEST_F(NetworkAttempt, AnAttachmentThatCannotBeWrittenDoesNotEndTheAttempt) {
  Connect();
  // A folder where the client would write the file: no one can write it.
  fs::create_directory(fs::path(client.WorkDir) / "PICTURE1.JPG");
  Type("a0");
  Type("a1");
  Type("a2");
  Run();
  EXPECT_EQ(HandedOut(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(reports.size(), 3u);
  EXPECT_EQ(engine.AnsweredCount(), 3);
  EXPECT_EQ(result.mark, engine.Mark());
  EXPECT_TRUE(std::none_of(presentation.events.begin(), presentation.events.end(),
                           [](const std::string& e) { return e.rfind("attach", 0) == 0; }));
  const std::string& log = engine.LogText();
  const std::size_t error = log.find("Возникла ошибка"_w);
  ASSERT_NE(error, std::string::npos) << Cp1251ToUtf8(log);
  EXPECT_NE(log.find("PICTURE1.JPG", error), std::string::npos) << Cp1251ToUtf8(log);
  EXPECT_LT(error, log.find("Q1")) << "logged before the question is asked";
}

TEST_F(NetworkAttempt, ASkippedQuestionComesBackAfterTheOthers) {
  Connect();
  loop.Add([this] { engine.btnSkipClick(); });
  Type("a1");
  Type("a2");
  Type("a0");
  Run();
  EXPECT_EQ(HandedOut(), (std::vector<int>{0, 1, 2, 0}));
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].Outcome, arSkipped);
  EXPECT_EQ(engine.AnsweredCount(), 3);
}

// The test-taker interrupts during the second question. With nothing in
// flight no mkReset goes out: a server that takes each read as one packet
// would get it and the report in one read, lose the report, and leave the
// client waiting for a reply that never comes.
class NetworkInterruption : public NetworkAttempt, public ::testing::WithParamInterface<bool> {};

TEST_P(NetworkInterruption, IsReportedAndTheServerEndsTheAttempt) {
  Connect();
  if (GetParam()) wire->onePacketPerRead = server.get();
  Type("a0");
  loop.Add([this] { engine.KeyEscape(); });  // confirmed by the message box
  Run();
  EXPECT_EQ(HandedOut(), (std::vector<int>{0, 1}));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].Outcome, arInterrupted);
  EXPECT_TRUE(server->Finished);
  EXPECT_EQ(std::count(kindsToServer.begin(), kindsToServer.end(), mkReset), 0);
  EXPECT_TRUE(result.interrupted);
  EXPECT_EQ(finishedSeconds.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkInterruption, ::testing::Bool(), [](const auto& param) {
  return param.param ? "OnePacketPerRead" : "CutByHeaders";
});

TEST_F(NetworkAttempt, TimeOutsAreReportedAndTheServerDecidesWhatFollows) {
  tests["t.ts2"].Questions[0].TimeLimit = 2;
  defaults.GlobalTimeLimit = 10;
  defaults.TimeLimitForAlTest = true;
  Connect();
  Seconds(2);  // the first question's limit is the whole test's: 8 seconds left
  Type("a0");
  Seconds(8);  // the whole test runs out during the second question
  Run();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].Outcome, arTestTimeOut);
  EXPECT_TRUE(server->Finished);
  EXPECT_EQ(HandedOut(), (std::vector<int>{0, 1}));
}

TEST_F(NetworkAttempt, AQuestionTimeOutCountsAsAnswered) {
  tests["t.ts2"].Questions[0].TimeLimit = 2;
  Connect();
  Seconds(2);
  Type("a1");
  Type("a2");
  Run();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].Outcome, arQuestTimeOut);
  EXPECT_EQ(HandedOut(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(engine.AnsweredCount(), 3);
}

TEST_F(NetworkAttempt, ALostConnectionWhileWaitingForAQuestionEndsTheAttempt) {
  Connect();
  // The connection drops as the server sends the second question: its reply
  // never arrives, and the program resets the transfer without telling the
  // peer.
  server->OnQuestionSent = [this](TConnection, const std::string& text, int, const std::string&) {
    handedOut.push_back(text);
    if (handedOut.size() == 2) loop.wire = nullptr;
  };
  Type("a0");
  loop.Add([this] { client.ResetTransfer(false); });
  Run();
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(engine.AnsweredCount(), 1);
  EXPECT_TRUE(messages.calls.empty());
  EXPECT_TRUE(fs::is_empty(fs::path(client.WorkDir)));
}

TEST_F(NetworkAttempt, ALostConnectionDuringAReportEndsTheAttemptWithAMessage) {
  Connect();
  server->OnAnswer = [this](TConnection, int outcome, int mark, const std::string& text) {
    reports.push_back({std::uint8_t(outcome), text, mark, server->Seconds});
    loop.wire = nullptr;  // the reply to this report never arrives
  };
  Type("a0");
  loop.Add([this] { client.ResetTransfer(false); });
  Run();
  EXPECT_EQ(reports.size(), 1u);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].caption, "Ошибка!"_w);
}

}  // namespace
}  // namespace orv
