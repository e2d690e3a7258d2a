#pragma once
// The journal of a running local attempt: a small append-only file in the
// suite folder ("Attempt-<pid>.journal", private) that holds every event that
// changes the attempt (its start with the random source's seed and the
// test's identity, the plan, each question asked, each outcome, the whole test's time
// every few seconds), each one on disk before the next question is shown. When
// the program dies with an attempt running, the next start finds the journal
// (its lock is free), and the attempt goes on from where it stood or is stored
// as interrupted. The journal is removed once the record is stored.
//
// A record is framed as: length (4 bytes, little-endian), CRC-32 of the body
// (4 bytes), the body (a kind byte, the time it was written, the fields). A
// torn or damaged record ends the reading: it and anything after it is left.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/TestTypes.h"
#include "session/QuestionSource.h"
#include "session/SessionEngine.h"
#include "statistics/StatItem.h"

namespace orv {

inline constexpr std::string_view kJournalPrefix = "Attempt-";
inline constexpr std::string_view kJournalExtension = ".journal";
// The whole test's time is journaled every this many seconds.
inline constexpr std::int32_t kJournalTimeGrain = 5;

// What a test file was when the attempt started: a changed test is not
// continued.
struct TTestIdentity {
  std::int64_t Size = -1;
  std::int64_t MTime = 0;  // seconds since the epoch; informative only
  std::uint32_t Crc = 0;   // CRC-32 of the whole file
  bool SameTest(const TTestIdentity& other) const { return Size == other.Size && Crc == other.Crc; }
};
// False when the file cannot be read.
bool IdentifyTest(const std::string& fileName, TTestIdentity& identity);

enum class TJournalKind : std::uint8_t {
  Start = 1,
  Plan = 2,
  Asked = 3,
  Outcome = 4,
  Time = 5,
  Judged = 6,  // answered or timed out, before the right answer is shown
};

struct TJournalStart {
  std::string TestFile;  // as the system names it (UTF-8)
  TTestIdentity Test;
  std::string Title;  // Windows-1251
  TTakerInfo Taker;
  std::uint64_t Seed = 0;
  TTestSettings Settings;  // in force for the attempt
  std::int32_t BonusSystem = 500;
  std::int64_t StartTime = 0;  // seconds since the epoch
};

// A journal read back, record by record.
struct TJournalReplay {
  TJournalStart Start;
  std::vector<std::int32_t> Plan;  // question indexes in asking order
  // The engine's state after the last settled question (Log, clocks, mark).
  TResumeState State;
  std::uint64_t Draws = 0;  // the random source's position to go on from
  std::int32_t AnsweredCount = 0;
  std::int32_t Settled = 0;      // outcomes journaled
  std::int32_t AskedOpen = -1;   // a question asked and not settled (index), or -1
  std::int64_t LastWritten = 0;  // time of the last valid record
  std::int32_t Records = 0;      // valid records
  bool TornTail = false;         // bytes after the last valid record were left
  std::uint64_t ValidBytes = 0;  // the length of the valid records
  bool Planned() const { return !Plan.empty() || Records > 1; }
};

// Reads a journal. False (with the reason, UTF-8) when it holds no valid
// start record; records after a torn or damaged one are not read.
bool ReadJournal(const std::string& path, TJournalReplay& replay, std::string& error);

// A journal whose program is gone, held locked while it is dealt with.
class TOrphanJournal {
 public:
  TOrphanJournal() = default;
  TOrphanJournal(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  TOrphanJournal(TOrphanJournal&& other) noexcept;
  TOrphanJournal& operator=(TOrphanJournal&& other) noexcept;
  ~TOrphanJournal();
  const std::string& Path() const { return path_; }
  // Deletes the file (the record is stored).
  void Remove();
  int ReleaseFd();

 private:
  std::string path_;
  int fd_ = -1;
};

// The journals in `folder` whose program is gone: their lock could be taken
// (a running Kestrel holds its journal's lock for as long as it runs). Each
// comes locked, oldest first.
std::vector<TOrphanJournal> FindOrphanJournals(const std::string& folder);

class TAttemptJournal {
 public:
  TAttemptJournal() = default;
  ~TAttemptJournal();
  TAttemptJournal(const TAttemptJournal&) = delete;
  TAttemptJournal& operator=(const TAttemptJournal&) = delete;

  // A new journal for this process in `folder`, locked. False with the
  // reason (UTF-8) when it cannot be made.
  bool Create(const std::string& folder, std::string& error);
  // Goes on writing an orphan journal (renamed after this process), cut to
  // its `validBytes` (TJournalReplay::ValidBytes).
  bool Adopt(TOrphanJournal&& orphan, std::uint64_t validBytes, const std::string& folder,
             std::string& error);
  // Appends one record (write, then fdatasync when `sync`). False once a
  // write failed; the attempt goes on without a journal then.
  bool Append(TJournalKind kind, const std::string& fields, bool sync);
  // The record is stored: the journal goes.
  void Remove();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Builds the fields of a record.
class TJournalFields {
 public:
  TJournalFields& Int(std::int64_t v);
  TJournalFields& Str(std::string_view v);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A question source that journals the attempt running on `inner`. A new
// attempt: the start record is written at BeginAttempt (the random source is
// seeded with start.Seed there). Going on (SetResume): nothing is written
// before the first question, and after the plan the random source is put back
// where it stood.
class TJournalingSource : public TQuestionSource {
 public:
  TJournalingSource(TQuestionSource& inner, TSessionEngine& engine, TAttemptJournal& journal,
                    TJournalStart start);
  ~TJournalingSource() override;
  // `pendingQuest`: the question judged before the loss (the engine settles
  // it first), or -1.
  void SetResume(std::uint64_t draws, std::size_t logJournaled, std::int32_t pendingQuest = -1);

  TAttemptStart BeginAttempt() override;
  void PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) override;
  TFetched NextQuestion(TQuestSlots& slots) override;
  void SettleSlot(TQuestSlots& slots, TAskResult outcome) override;
  bool ReportOutcome(TAskResult outcome, const std::string& answerText, std::int32_t mark) override;
  bool EndsAttempt(TAskResult outcome) const override { return inner_.EndsAttempt(outcome); }
  void EndAttempt() override { inner_.EndAttempt(); }

 private:
  void Tick();
  void Judged(TAskResult result, const std::string& answerText, long double score);
  std::string LogDelta();

  TQuestionSource& inner_;
  TSessionEngine& engine_;
  TAttemptJournal& journal_;
  TJournalStart start_;
  bool resuming_ = false;
  std::uint64_t resumeDraws_ = 0;
  std::size_t logJournaled_ = 0;
  std::int32_t current_ = -1;
  std::int32_t priority_ = 1;
};

// The engine's state to go on from a journal at `now` (seconds since the
// epoch). The break (from the last record to now) is noted in the log; unless
// `breakCounts`, it counts neither against the limits nor in the duration.
TResumeState PrepareResume(const TJournalReplay& replay, std::int64_t now, bool breakCounts);

// What may be done with an orphan journal.
enum class TResumeChoice : std::uint8_t {
  Offer,        // the test is as it was: the test-taker may go on
  TestChanged,  // the test file changed or is gone: stored as interrupted
  Forbidden,    // the options forbid going on: stored as interrupted
};
TResumeChoice ResumeChoiceFor(const TJournalReplay& replay, bool allowResume);
// The reason logged for a journal that is stored, not continued (Windows-1251).
std::string_view StoredReason(TResumeChoice choice);

// The record of a journaled attempt that does not go on: interrupted, with
// `reason` (Windows-1251, may be empty) and the break noted in its log.
TStatItem InterruptedRecord(const TJournalReplay& replay, std::int64_t now,
                            std::string_view reason);

// Seconds since the epoch.
std::int64_t JournalNow();

}  // namespace orv
