#include "net/ClientTransferer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "net/NetTexts.h"
#include "net/QuestionBlock.h"
#include "session/SessionTypes.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Writes `data` as the whole content of `path`; on failure `why` is the
// system's reason and no part of the file is left.
bool WriteWhole(const std::string& path, std::string_view data, std::string& why) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  const int writeErrno = errno;
  const bool closed = std::fclose(f) == 0;
  if (written && closed) return true;
  why = std::strerror(written ? errno : writeErrno);
  std::error_code ec;
  fs::remove(path, ec);
  return false;
}

}  // namespace

TClientTransferer::TClientTransferer(TConnection connection, TEventLoop& loop)
    : TCustomTransferer(connection), loop_(loop) {}

TClientTransferer::~TClientTransferer() = default;

void TClientTransferer::SetWorkDir(std::string_view path) {
  workFolder_.Remove();
  TCustomTransferer::SetWorkDir(path);
  // A private folder under a fresh name, so no other user of the shared
  // temporary folder can read the attachments or plant files among them.
  if (!workFolder_.MakeUnique(WorkDir, "wren-")) {
    WorkDir.clear();  // nothing can be written; questions with attachments fail
    return;
  }
  WorkDir = workFolder_.Path();
}

bool TClientTransferer::RequestTestList() {
  return Request(mkTestList, {});
}

bool TClientTransferer::SendLogin(std::string_view name, std::string_view additionField) {
  return Request(mkLogin, EncodeLogin(name, additionField));
}

bool TClientTransferer::ChooseTest(std::int32_t index) {
  Resume.reset();
  return Request(mkChooseTest,
                 ResumeExtension ? EncodeChooseTestWithResume(index) : EncodeChooseTest(index));
}

bool TClientTransferer::RequestQuestion() {
  return Request(mkQuestion, {});
}

bool TClientTransferer::SendAnswer(std::uint8_t outcome, std::string_view answerText,
                                   std::int32_t mark, const TAnswerTally* tally) {
  std::string payload = EncodeAnswer({outcome, std::string(answerText), mark, Seconds});
  if (ResumeExtension && tally != nullptr) {
    std::string added;
    AppendAnswerTally(added, *tally);
    // A report the server would refuse as too long goes without the tally:
    // the server then keeps the attempt as the documented messages allow.
    if (payload.size() + added.size() <= kResumeReportLimit) payload += added;
  }
  return Request(mkAnswer, std::move(payload));
}

bool TClientTransferer::Request(TMessageKind kind, std::string payload) {
  if (Closing() || lost_ || inWait_) {  // closed, lost, or a request is already waiting
    Succeeded = false;
    return false;
  }
  Waiting = true;
  Succeeded = true;
  expected_ = kind;
  replied_ = false;
  inWait_ = true;
  QueueMessage(kind, std::move(payload));
  WaitReply();
  inWait_ = false;
  Waiting = false;
  return Succeeded;
}

void TClientTransferer::Interrupt() {
  if (Waiting || QueuedMessages() > 0) ResetTransfer(true);
}

void TClientTransferer::ConnectionLost() {
  lost_ = true;
  ResetTransfer(false);
}

void TClientTransferer::WaitReply() {
  if (!Waiting) return;
  // The connection closing (after a bad packet) also ends the wait: its
  // mkError handling has already failed the request.
  loop_.RunUntil([this] { return replied_ || Closing() || lost_; });
}

void TClientTransferer::ReplySignal() {
  // A signal while no request waits is dropped.
  if (inWait_) replied_ = true;
}

void TClientTransferer::HandleMessage(std::uint8_t kind) {
  TCustomTransferer::HandleMessage(kind);
  if (kind < mkTestList || kind > mkAnswer) return;
  // Only the reply to the request that waits is taken. A reply of another
  // kind is a late one (sent before a reset reached the server) and is
  // dropped, so that it cannot stand in for the reply now awaited.
  if (!inWait_ || kind != expected_) return;
  switch (kind) {
    case mkTestList: DecodeTestList(Received, NetSettings); break;
    case mkLogin:
    case mkAnswer: break;
    case mkChooseTest:
      Settings = DecodeTestSettings(Received);
      Resume = ResumeExtension ? ReadResumeBlock(Received) : std::nullopt;
      // The attempt's clock goes on from where a continued attempt stood.
      Seconds = Resume ? Resume->ElapsedSeconds : 0;
      break;
    case mkQuestion:
      if (Received.ReadByte() == 0) {
        Succeeded = false;  // no question left; Question keeps the previous one
      } else {
        TTestQuestion q;
        if (ReadQuestionBlock(Received, q))
          Question = std::move(q);
        else
          Succeeded = false;
      }
      break;
  }
  Waiting = false;
  ReplySignal();
}

bool TClientTransferer::ReadQuestionBlock(TPayload& payload, TTestQuestion& q) {
  AttachError.clear();
  TQuestionBlock block;
  if (!ParseQuestionBlock(payload, block)) return false;
  q = std::move(block.Question);
  for (const TQuestionBlock::Item& item : block.Attachments) {
    TTestAnswer* answer = item.Owner < 0 ? nullptr : &q.Answers[std::size_t(item.Owner)];
    std::string& attachFile = answer != nullptr ? answer->AttachFile : q.AttachFile;
    const std::string name = attachFile;
    std::string why;
    if (WorkDir.empty()) {
      why = "no working folder";
    } else {
      const std::string path = WorkDir + name;
      if (WriteWhole(path, item.Data, why)) {
        attachFile = path;
        continue;
      }
    }
    // The question goes on without this attachment.
    attachFile = std::string(kNoAttachFile);
    (answer != nullptr ? answer->AttachType : q.AttachType) = atNone;
    if (!AttachError.empty()) AttachError += "; ";
    AttachError += FormatText(texts::kAttachNotWritten, name, why);
  }
  return true;
}

void TClientTransferer::DeleteAttachments(const TTestQuestion& q) {
  if (WorkDir.empty()) return;
  auto remove = [&](const std::string& path) {
    if (path.size() > WorkDir.size() && path.compare(0, WorkDir.size(), WorkDir) == 0 &&
        IsBareAttachName(std::string_view(path).substr(WorkDir.size()))) {
      std::error_code ec;
      fs::remove(path, ec);
    }
  };
  remove(q.AttachFile);
  for (const TTestAnswer& a : q.Answers) remove(a.AttachFile);
}

}  // namespace orv
