#pragma once
// The client's side of the dialogue: five requests, each of which sends its
// message and keeps the program's event loop running until the reply has been
// handled, then says whether it succeeded. Received attachment files are
// written into a private folder of the transferer's own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/WorkFolder.h"
#include "net/CustomTransferer.h"
#include "net/ResumeExtension.h"
#include "session/EventLoop.h"

namespace orv {

class TClientTransferer : public TCustomTransferer {
 public:
  // The loop must outlive the transferer.
  TClientTransferer(TConnection connection, TEventLoop& loop);
  ~TClientTransferer() override;

  bool Waiting = false;
  TTestQuestion Question;  // the last question; its AttachFile fields are paths in WorkDir
  // Why an attachment of the last question could not be written (Windows-1251),
  // empty when all were. Such an attachment is left out of the question, which
  // is still taken: the error goes to the program's error handler.
  std::string AttachError;
  // The client asks to go on exactly with an attempt the server holds for
  // it, and reports its running sums and log with each outcome
  // (ResumeExtension.h). Off: the documented messages alone.
  bool ResumeExtension = true;
  // The last choice continues a held attempt: where it stood.
  std::optional<TResumeBlock> Resume;

  bool RequestTestList();
  bool SendLogin(std::string_view name, std::string_view additionField);
  bool ChooseTest(std::int32_t index);
  // False when the server has no question left, or the request failed.
  bool RequestQuestion();
  bool SendAnswer(std::uint8_t outcome, std::string_view answerText, std::int32_t mark,
                  const TAnswerTally* tally = nullptr);

  void CountSecond() { ++Seconds; }

  // The test-taker interrupts the attempt. A reply on its way is cut short:
  // the request waiting for it fails and the server is told with an mkReset.
  // With nothing in flight nothing is sent, so the report that follows is
  // the next thing the server reads; a server that takes each read as one
  // packet would otherwise lose it behind the mkReset.
  void Interrupt();

  // The connection is gone: a request waiting now fails, and every later one
  // fails at once instead of waiting for a reply that cannot come.
  void ConnectionLost();
  bool Lost() const { return lost_; }

  void HandleMessage(std::uint8_t kind) override;
  // Creates a private folder (owner-only rights) inside `path` and makes it
  // the working folder; the previous one is removed with its files.
  void SetWorkDir(std::string_view path) override;

  // Reads the question block and writes its attachment files into WorkDir.
  // False when the block is damaged. An attachment that cannot be written is
  // left out of `q` and AttachError says why.
  bool ReadQuestionBlock(TPayload& payload, TTestQuestion& q);

  // Deletes the attachment files of `q` that lie in WorkDir.
  void DeleteAttachments(const TTestQuestion& q);

 protected:
  void ReplySignal() override;

 private:
  bool Request(TMessageKind kind, std::string payload);
  void WaitReply();

  TEventLoop& loop_;
  bool inWait_ = false;
  bool replied_ = false;
  bool lost_ = false;
  std::uint8_t expected_ = 0;
  TWorkFolder workFolder_;  // the private folder this transferer created
};

}  // namespace orv
