#include "session/AttemptJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "model/AtomicFile.h"
#include "model/Random.h"
#include "session/SessionTexts.h"
#include "session/SessionTypes.h"

namespace orv {

namespace fs = std::filesystem;
using namespace orv::literals;

namespace {

using session_texts::kBreakNote;
using session_texts::kBreakNoteCounted;
constexpr std::string_view kReasonChanged =
    "Тест изменился после сбоя: попытка не может быть продолжена"_w;
constexpr std::string_view kReasonForbidden =
    "Продолжение попытки после сбоя запрещено настройками"_w;
constexpr std::string_view kReasonDeclined = "Попытка после сбоя сохранена как прерванная"_w;
// The largest record a journal may hold: a longer length is damage.
constexpr std::uint32_t kMaxRecord = 16U << 20;

std::uint32_t Crc32(const void* data, std::size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, 1U << 30));
    crc = crc32(crc, p, chunk);
    p += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads the fields of one record; any overrun makes it bad.
class TFieldReader {
 public:
  explicit TFieldReader(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t Int() {
    if (bytes_.size() - pos_ < 8) return Fail();
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 8;
    return static_cast<std::int64_t>(v);
  }
  std::int32_t Int32() {
    const std::int64_t v = Int();
    if (v < INT32_MIN || v > INT32_MAX) return static_cast<std::int32_t>(Fail());
    return static_cast<std::int32_t>(v);
  }
  std::string Str() {
    const std::int64_t n = Int();
    if (n < 0 || static_cast<std::uint64_t>(n) > bytes_.size() - pos_) {
      Fail();
      return {};
    }
    std::string s(bytes_.substr(pos_, static_cast<std::size_t>(n)));
    pos_ += static_cast<std::size_t>(n);
    return s;
  }
  bool Ok() const { return ok_ && pos_ == bytes_.size(); }

 private:
  std::int64_t Fail() {
    ok_ = false;
    pos_ = bytes_.size();
    return 0;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

std::string RealText(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%La", v);
  return buf;
}

bool ParseReal(const std::string& text, long double& v) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtold(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno == 0;
}

std::string SettingsText(const TTestSettings& s) {
  TJournalFields f;
  f.Int(s.GlobalTimeLimit).Int(s.TimeLimitForAlTest).Int(s.NoLimitForInput).Int(s.QuestsCount);
  f.Int(s.QuestsByOrder).Int(s.AnswersByOrder).Int(s.ShowRightAnswer).Int(s.MissedCount);
  return f.Bytes();
}

TTestSettings ReadSettings(TFieldReader& r) {
  TTestSettings s;
  s.GlobalTimeLimit = r.Int32();
  s.TimeLimitForAlTest = r.Int() != 0;
  s.NoLimitForInput = r.Int() != 0;
  s.QuestsCount = r.Int32();
  s.QuestsByOrder = r.Int() != 0;
  s.AnswersByOrder = r.Int() != 0;
  s.ShowRightAnswer = r.Int32();
  s.MissedCount = r.Int32();
  return s;
}

bool WholeTestLimit(const TTestSettings& s) {
  return s.GlobalTimeLimit >= 1 && s.TimeLimitForAlTest;
}

std::string LogLine(std::string_view text) {
  std::string line = StatTimeText(CurrentClock().Now());
  line += ' ';
  line += text;
  line += "\r\n";
  return line;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string JournalName(long pid) {
  return std::string(kJournalPrefix) + std::to_string(pid) + std::string(kJournalExtension);
}

}  // namespace

std::int64_t JournalNow() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

bool IdentifyTest(const std::string& fileName, TTestIdentity& identity) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  const auto time = fs::last_write_time(fileName, ec);
  identity = TTestIdentity{};
  identity.MTime =
      ec ? 0 : std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  uLong crc = crc32(0L, Z_NULL, 0);
  std::int64_t size = 0;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(n));
    size += n;
  }
  if (in.bad()) return false;
  identity.Size = size;
  identity.Crc = static_cast<std::uint32_t>(crc);
  return true;
}

// --- Fields ---

TJournalFields& TJournalFields::Int(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) bytes_ += static_cast<char>((u >> (8 * i)) & 0xFF);
  return *this;
}

TJournalFields& TJournalFields::Str(std::string_view v) {
  Int(static_cast<std::int64_t>(v.size()));
  bytes_ += v;
  return *this;
}

// --- Writing ---

TAttemptJournal::~TAttemptJournal() {
  if (fd_ >= 0) ::close(fd_);
}

bool TAttemptJournal::Create(const std::string& folder, std::string& error) {
  const fs::path path = fs::path(folder) / JournalName(static_cast<long>(::getpid()));
  // Names and answers: private, whatever the folder's other files are.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                        static_cast<mode_t>(NewFileMode(path) & 0600));
  if (fd < 0) {
    error = path.string() + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = path.string() + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path.string();
  return true;
}

bool TAttemptJournal::Adopt(TOrphanJournal&& orphan, std::uint64_t validBytes,
                            const std::string& folder, std::string& error) {
  const fs::path path = fs::path(folder) / JournalName(static_cast<long>(::getpid()));
  std::error_code ec;
  if (path.string() != orphan.Path()) fs::rename(orphan.Path(), path, ec);
  if (ec) {
    error = orphan.Path() + ": " + ec.message();
    return false;
  }
  // The orphan's descriptor holds the lock: write through it. A torn tail
  // goes first, or the records after it could never be read.
  const int fd = orphan.ReleaseFd();
  const int flags = fd < 0 ? -1 : ::fcntl(fd, F_GETFL);
  if (fd < 0 || flags < 0 || ::ftruncate(fd, static_cast<off_t>(validBytes)) != 0 ||
      ::fcntl(fd, F_SETFL, flags | O_APPEND) != 0 || ::fdatasync(fd) != 0) {
    error = path.string() + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path.string();
  return true;
}

bool TAttemptJournal::Append(TJournalKind kind, const std::string& fields, bool sync) {
  if (fd_ < 0) return false;
  std::string body;
  body += static_cast<char>(kind);
  body += TJournalFields().Int(JournalNow()).Bytes();
  body += fields;
  std::string record;
  PutU32(record, static_cast<std::uint32_t>(body.size()));
  PutU32(record, Crc32(body.data(), body.size()));
  record += body;
  if (!WriteAll(fd_, record) || (sync && ::fdatasync(fd_) != 0)) {
    // A journal that misses a record would resume wrongly: stop writing.
    ::close(fd_);
    fd_ = -1;
    std::error_code ec;
    fs::remove(path_, ec);
    return false;
  }
  return true;
}

void TAttemptJournal::Remove() {
  if (!path_.empty()) {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

// --- Orphans ---

TOrphanJournal::TOrphanJournal(TOrphanJournal&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

TOrphanJournal& TOrphanJournal::operator=(TOrphanJournal&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TOrphanJournal::~TOrphanJournal() {
  if (fd_ >= 0) ::close(fd_);
}

int TOrphanJournal::ReleaseFd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void TOrphanJournal::Remove() {
  std::error_code ec;
  if (!path_.empty()) fs::remove(path_, ec);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::vector<TOrphanJournal> FindOrphanJournals(const std::string& folder) {
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kJournalPrefix) || !name.ends_with(kJournalExtension)) continue;
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    found.emplace_back(it->last_write_time(ec2), it->path());
  }
  std::sort(found.begin(), found.end());
  std::vector<TOrphanJournal> result;
  for (const auto& [time, path] : found) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A running program holds its journal's lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    result.emplace_back(path.string(), fd);
  }
  return result;
}

// --- Reading ---

bool ReadJournal(const std::string& path, TJournalReplay& replay, std::string& error) {
  replay = TJournalReplay{};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  bool started = false;
  while (pos < data.size()) {
    if (data.size() - pos < 8) break;
    const auto* head = reinterpret_cast<const unsigned char*>(data.data() + pos);
    const std::uint32_t length = GetU32(head);
    const std::uint32_t crc = GetU32(head + 4);
    if (length < 9 || length > kMaxRecord || data.size() - pos - 8 < length) break;
    const std::string_view body(data.data() + pos + 8, length);
    if (Crc32(body.data(), body.size()) != crc) break;
    const auto kind = static_cast<TJournalKind>(body[0]);
    TFieldReader r(body.substr(1));
    const std::int64_t written = r.Int();
    bool good = true;
    TJournalReplay next = replay;
    if (!started && kind != TJournalKind::Start) break;
    switch (kind) {
      case TJournalKind::Start: {
        if (started) {
          good = false;
          break;
        }
        TJournalStart& s = next.Start;
        s.TestFile = r.Str();
        s.Test.Size = r.Int();
        s.Test.MTime = r.Int();
        s.Test.Crc = static_cast<std::uint32_t>(r.Int());
        s.Title = r.Str();
        s.Taker.FIOCaption = r.Str();
        s.Taker.FIO = r.Str();
        s.Taker.OtherInfoCaption = r.Str();
        s.Taker.OtherInfo = r.Str();
        s.Seed = static_cast<std::uint64_t>(r.Int());
        s.Settings = ReadSettings(r);
        s.BonusSystem = r.Int32();
        s.StartTime = r.Int();
        break;
      }
      case TJournalKind::Plan: {
        if (!next.Plan.empty()) {
          good = false;
          break;
        }
        next.State.DateOfTest = r.Str();
        next.State.Log += r.Str();
        next.State.SkipsLeft = r.Int32();
        const std::int64_t n = r.Int();
        if (n < 0 || n > 100000) {
          good = false;
          break;
        }
        for (std::int64_t i = 0; i < n; ++i) next.Plan.push_back(r.Int32());
        next.State.SlotStates.assign(next.Plan.size(), qsNew);
        next.Draws = static_cast<std::uint64_t>(r.Int());
        next.State.LimitSecondsLeft =
            WholeTestLimit(next.Start.Settings) ? next.Start.Settings.GlobalTimeLimit : -1;
        break;
      }
      case TJournalKind::Asked: {
        next.AskedOpen = r.Int32();
        next.State.QuestionSecondsLeft = -1;
        next.State.PendingResult = arNone;
        next.Draws = static_cast<std::uint64_t>(r.Int());
        if (std::find(next.Plan.begin(), next.Plan.end(), next.AskedOpen) == next.Plan.end())
          good = false;
        break;
      }
      case TJournalKind::Outcome: {
        const std::int32_t result = r.Int32();
        const std::int32_t index = r.Int32();
        (void)r.Str();  // the answer text, for a reader of the journal
        next.State.Mark = r.Int32();
        next.State.PrioritySurplus = r.Int32();
        good = ParseReal(r.Str(), next.State.ScoreSum);
        next.State.SkipsLeft = r.Int32();
        next.State.ElapsedSeconds = r.Int32();
        next.State.LimitSecondsLeft = r.Int32();
        next.Draws = static_cast<std::uint64_t>(r.Int());
        next.State.Log += r.Str();
        const std::string states = r.Str();
        if (states.size() != next.Plan.size() || index != next.AskedOpen || result < 0) {
          good = false;
          break;
        }
        next.AnsweredCount = 0;
        for (std::size_t i = 0; i < states.size(); ++i) {
          next.State.SlotStates[i] = static_cast<TQuestState>(states[i]);
          if (next.State.SlotStates[i] == qsAnswered) ++next.AnsweredCount;
        }
        next.AskedOpen = -1;
        next.State.QuestionSecondsLeft = -1;
        if (next.State.PendingResult == arNone) ++next.Settled;
        next.State.PendingResult = arNone;
        break;
      }
      case TJournalKind::Judged: {
        const std::int32_t result = r.Int32();
        next.State.PendingQuestIndex = r.Int32();
        next.State.PendingPriority = r.Int32();
        next.State.PendingAnswerText = r.Str();
        good = ParseReal(r.Str(), next.State.PendingScore);
        next.State.ElapsedSeconds = r.Int32();
        next.State.Log += r.Str();
        if ((result != arAnswered && result != arQuestTimeOut) || next.AskedOpen < 0 ||
            next.State.PendingQuestIndex != next.AskedOpen || next.State.PendingResult != arNone) {
          good = false;
          break;
        }
        next.State.PendingResult = static_cast<TAskResult>(result);
        next.State.QuestionSecondsLeft = -1;
        ++next.Settled;
        ++next.AnsweredCount;
        break;
      }
      case TJournalKind::Time: {
        next.State.ElapsedSeconds = r.Int32();
        const std::int32_t left = r.Int32();
        if (WholeTestLimit(next.Start.Settings))
          next.State.LimitSecondsLeft = left;
        else if (next.AskedOpen >= 0)
          next.State.QuestionSecondsLeft = left;
        break;
      }
      default: good = false;
    }
    if (!good || !r.Ok()) break;
    next.LastWritten = written;
    ++next.Records;
    replay = std::move(next);
    started = true;
    pos += 8 + length;
  }
  replay.TornTail = pos < data.size();
  replay.ValidBytes = pos;
  if (!started) {
    error = path + ": no valid start record";
    return false;
  }
  return true;
}

// --- The journaling source ---

TJournalingSource::TJournalingSource(TQuestionSource& inner, TSessionEngine& engine,
                                     TAttemptJournal& journal, TJournalStart start)
    : inner_(inner), engine_(engine), journal_(journal), start_(std::move(start)) {
  engine_.SetTickObserver([this] { Tick(); });
  engine_.SetJudgedObserver([this](TAskResult result, const std::string& text, long double score) {
    Judged(result, text, score);
  });
}

TJournalingSource::~TJournalingSource() {
  engine_.SetTickObserver({});
  engine_.SetJudgedObserver({});
}

void TJournalingSource::Judged(TAskResult result, const std::string& answerText,
                               long double score) {
  // Before the right answer appears: a test-taker who saw it cannot have
  // the question asked again.
  if (result != arAnswered && result != arQuestTimeOut) return;
  TJournalFields f;
  f.Int(static_cast<std::int64_t>(result)).Int(current_).Int(priority_).Str(answerText);
  f.Str(RealText(score)).Int(engine_.ElapsedSeconds()).Str(LogDelta());
  journal_.Append(TJournalKind::Judged, f.Bytes(), true);
}

void TJournalingSource::SetResume(std::uint64_t draws, std::size_t logJournaled,
                                  std::int32_t pendingQuest) {
  current_ = pendingQuest;
  resuming_ = true;
  resumeDraws_ = draws;
  logJournaled_ = logJournaled;
}

std::string TJournalingSource::LogDelta() {
  const std::string& log = engine_.LogText();
  std::string delta = logJournaled_ <= log.size() ? log.substr(logJournaled_) : std::string();
  logJournaled_ = log.size();
  return delta;
}

TAttemptStart TJournalingSource::BeginAttempt() {
  Rng().Seed(start_.Seed);
  TAttemptStart start = inner_.BeginAttempt();
  if (resuming_) return start;
  start_.Title = start.Title;
  start_.Settings = start.Settings;
  start_.BonusSystem = start.BonusSystem;
  const TJournalStart& s = start_;
  TJournalFields f;
  f.Str(s.TestFile).Int(s.Test.Size).Int(s.Test.MTime).Int(s.Test.Crc).Str(s.Title);
  f.Str(s.Taker.FIOCaption).Str(s.Taker.FIO).Str(s.Taker.OtherInfoCaption).Str(s.Taker.OtherInfo);
  f.Int(static_cast<std::int64_t>(s.Seed));
  journal_.Append(TJournalKind::Start,
                  f.Bytes() + SettingsText(s.Settings) +
                      TJournalFields().Int(s.BonusSystem).Int(s.StartTime).Bytes(),
                  false);
  return start;
}

void TJournalingSource::PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) {
  inner_.PlanQuestions(slots, settings);
  if (resuming_) {
    Rng().Seed(start_.Seed);
    Rng().Discard(resumeDraws_);
    return;
  }
  TJournalFields f;
  f.Str(engine_.StatItem().DateOfTest).Str(LogDelta()).Int(engine_.SkipsLeft());
  f.Int(slots.Count());
  for (const TQuestSlot& slot : slots.Slots()) f.Int(slot.QuestIndex);
  f.Int(static_cast<std::int64_t>(Rng().Draws()));
  journal_.Append(TJournalKind::Plan, f.Bytes(), true);
}

TFetched TJournalingSource::NextQuestion(TQuestSlots& slots) {
  TFetched next = inner_.NextQuestion(slots);
  current_ = next.QuestIndex;
  priority_ = next.Question.Priority;
  if (next.Kind == TFetch::Question) {
    // On disk before the question is shown (its answers are shuffled after).
    journal_.Append(
        TJournalKind::Asked,
        TJournalFields().Int(current_).Int(static_cast<std::int64_t>(Rng().Draws())).Bytes(), true);
  }
  return next;
}

void TJournalingSource::SettleSlot(TQuestSlots& slots, TAskResult outcome) {
  inner_.SettleSlot(slots, outcome);
}

bool TJournalingSource::ReportOutcome(TAskResult outcome, const std::string& answerText,
                                      std::int32_t mark) {
  // Interrupted and timed-out attempts end here: nothing to go on with.
  if (outcome == arAnswered || outcome == arQuestTimeOut || outcome == arSkipped) {
    std::string states;
    for (const TQuestSlot& slot : engine_.Slots().Slots()) states += static_cast<char>(slot.State);
    TJournalFields f;
    f.Int(static_cast<std::int64_t>(outcome)).Int(current_).Str(answerText).Int(mark);
    f.Int(engine_.PrioritySurplus()).Str(RealText(engine_.ScoreSum())).Int(engine_.SkipsLeft());
    f.Int(engine_.ElapsedSeconds()).Int(engine_.WholeTestLimit() ? engine_.LimitSecondsLeft() : -1);
    f.Int(static_cast<std::int64_t>(Rng().Draws())).Str(LogDelta()).Str(states);
    journal_.Append(TJournalKind::Outcome, f.Bytes(), true);
  }
  return inner_.ReportOutcome(outcome, answerText, mark);
}

void TJournalingSource::Tick() {
  const std::int32_t elapsed = engine_.ElapsedSeconds();
  if (elapsed % kJournalTimeGrain != 0) return;
  // The whole test's limit, or the question's own (which may not have
  // counted this second yet: a second in the test-taker's favour).
  journal_.Append(TJournalKind::Time,
                  TJournalFields().Int(elapsed).Int(engine_.LimitSecondsLeft()).Bytes(), true);
}

// --- Going on or storing ---

TResumeState PrepareResume(const TJournalReplay& replay, std::int64_t now, bool breakCounts) {
  TResumeState state = replay.State;
  const std::int64_t pause = std::clamp<std::int64_t>(now - replay.LastWritten, 0, INT32_MAX / 2);
  const auto seconds = static_cast<std::int32_t>(pause);
  if (breakCounts) {
    state.ElapsedSeconds += seconds;
    if (state.LimitSecondsLeft > 0)
      state.LimitSecondsLeft = std::max(0, state.LimitSecondsLeft - seconds);
    // A question whose own time ran out in the break times out at once.
    if (state.QuestionSecondsLeft > 0)
      state.QuestionSecondsLeft = std::max(1, state.QuestionSecondsLeft - seconds);
  }
  state.BreakNote = FormatText(breakCounts ? kBreakNoteCounted : kBreakNote, seconds);
  return state;
}

TResumeChoice ResumeChoiceFor(const TJournalReplay& replay, bool allowResume) {
  TTestIdentity now;
  if (!IdentifyTest(replay.Start.TestFile, now) || !now.SameTest(replay.Start.Test))
    return TResumeChoice::TestChanged;
  if (!allowResume) return TResumeChoice::Forbidden;
  return TResumeChoice::Offer;
}

std::string_view StoredReason(TResumeChoice choice) {
  switch (choice) {
    case TResumeChoice::TestChanged: return kReasonChanged;
    case TResumeChoice::Forbidden: return kReasonForbidden;
    case TResumeChoice::Offer: break;
  }
  return kReasonDeclined;
}

TStatItem InterruptedRecord(const TJournalReplay& replay, std::int64_t now,
                            std::string_view reason) {
  const TResumeState state = PrepareResume(replay, now, false);
  TStatItem item;
  item.FIO = replay.Start.Taker.FIO;
  item.OtherInf = replay.Start.Taker.OtherInfo;
  item.TestName = replay.Start.Title;
  item.DateOfTest = state.DateOfTest;
  item.BonusSys = std::to_string(replay.Start.BonusSystem);
  item.Mark = std::to_string(state.Mark);
  item.TimeOfTest = StatDurationText(state.ElapsedSeconds);
  item.Interrupt = YesNoText(true);
  item.HostName = session_texts::kLocalHost;
  item.LogOfTest = state.Log;
  item.LogOfTest += LogLine(state.BreakNote);
  if (!reason.empty()) item.LogOfTest += LogLine(reason);
  item.LogOfTest += LogLine(session_texts::kLogInterrupted);
  return item;
}

}  // namespace orv
