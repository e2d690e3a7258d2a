#pragma once
// The journal of a running local attempt: a small append-only file in the
// suite folder ("Attempt-<pid>.journal", private) that holds every event that
// changes the attempt (its start with the random source's seed and the
// test's identity, the plan, each question asked, each answer as it was left,
// each outcome, the whole test's time every few seconds), each one on disk
// before the next question is shown. When the program dies with an attempt
// running, the next start finds the journal (its lock is free), and the
// attempt goes on from where it stood or is stored as interrupted. The
// journal is removed once the record is stored.
//
// The journal lies in a folder its test-taker owns, so it proves nothing by
// itself: going on or storing judges the journaled answers again against the
// test as it is now, with the settings and the bonus of the options, and
// rebuilds the mark and the log from that (Rejudge). What a journal claims
// besides (the marks, sums and scores it noted, the settings) is kept for
// whoever reads it and is never used. An edited journal can at most claim
// answers that the test-taker could have given, and less time than was used.
//
// A record is framed as: length (4 bytes, little-endian), CRC-32 of the body
// (4 bytes), the body (a kind byte, the time it was written, the fields). A
// torn or damaged record ends the reading: it and anything after it is left.
// A whole record whose fields are out of range, or which cannot follow the
// records before it, ends the reading too, and marks the journal invalid.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/TestTypes.h"
#include "model/UtilsUnit.h"
#include "session/LocalQuestionSource.h"
#include "session/QuestionSource.h"
#include "session/SessionEngine.h"
#include "session/TestArchive.h"
#include "statistics/StatItem.h"

namespace orv {

inline constexpr std::string_view kJournalPrefix = "Attempt-";
inline constexpr std::string_view kJournalExtension = ".journal";
// A journal that is not read is renamed to its name with this added.
inline constexpr std::string_view kJournalAsideExtension = ".set-aside";
// The whole test's time is journaled every this many seconds.
inline constexpr std::int32_t kJournalTimeGrain = 5;
// The layout of the records; a journal of another layout is not read.
inline constexpr std::int64_t kJournalVersion = 2;
// The largest journal that is read. A question adds about 150 bytes plus 8
// per answer shown (its order) and the typed text; the time adds 33 bytes
// every 5 seconds. An attempt of 2,000 questions of 32 answers each over 8
// hours comes to about 1 MiB; 4 MiB leaves room for long typed answers, and a
// journal above it is set aside unread (renamed, with a note).
inline constexpr std::uint64_t kMaxJournalBytes = 4U << 20;

// What a test file was when the attempt started: a changed test is not
// continued.
struct TTestIdentity {
  std::int64_t Size = -1;
  std::int64_t MTime = 0;  // seconds since the epoch (1970)
  std::uint32_t Crc = 0;   // CRC-32 of the whole file
  bool SameTest(const TTestIdentity& other) const {
    return Size == other.Size && MTime == other.MTime && Crc == other.Crc;
  }
};
// False when the file is missing, cannot be read, or is not a regular file
// (a link, a FIFO or a device is never opened for reading).
bool IdentifyTest(const std::string& fileName, TTestIdentity& identity);

enum class TJournalKind : std::uint8_t {
  Start = 1,
  Plan = 2,
  Asked = 3,
  Outcome = 4,
  Time = 5,
  Judged = 6,  // answered or timed out, before the right answer is shown
  Break = 7,   // the attempt went on after its program was lost
};

struct TJournalStart {
  std::string TestFile;  // as the system names it (UTF-8)
  TTestIdentity Test;
  std::string Title;  // Windows-1251
  TTakerInfo Taker;
  std::uint64_t Seed = 0;
  // As the attempt began; noted for a reader, never used again.
  TTestSettings Settings;
  std::int32_t BonusSystem = 500;
  std::int64_t StartTime = 0;  // seconds since the epoch
  LocalDateTime StartedAt;     // the clock's time at the start
};

// One question settled, as the journal tells it.
struct TJournalAnswer {
  TAskResult Result = arNone;  // answered, timed out or skipped
  std::int32_t QuestIndex = -1;
  TGivenAnswer Given;               // answered or timed out
  std::int32_t ElapsedSeconds = 0;  // the attempt's seconds when it was settled
  LocalDateTime AskedAt, SettledAt;
};

// A break: the attempt went on after its program was lost.
struct TJournalBreak {
  std::int32_t Seconds = 0;
  bool Counted = false;    // the break counted in the attempt's time
  std::size_t Before = 0;  // the answer (TJournalReplay::Answers) it came before
  LocalDateTime At;
};

// A journal read back, record by record.
struct TJournalReplay {
  TJournalStart Start;
  bool Planned = false;
  std::vector<std::int32_t> Plan;       // question indexes in asking order
  std::vector<TJournalAnswer> Answers;  // the questions settled, in order
  std::vector<TJournalBreak> Breaks;
  std::int32_t AskedOpen = -1;  // a question asked and not settled, or -1
  LocalDateTime OpenAskedAt;
  // Seconds left of the open question's own limit at the last time record
  // (-1: all of it).
  std::int32_t OpenSecondsLeft = -1;
  std::int32_t ElapsedSeconds = 0;  // the attempt's seconds at the last record
  std::int64_t LastWritten = 0;     // time of the last valid record
  std::int32_t Records = 0;         // valid records
  bool TornTail = false;            // bytes after the last valid record were left
  std::uint64_t ValidBytes = 0;     // the length of the valid records
  // Why reading stopped at a whole record that cannot be (UTF-8); empty when
  // it did not.
  std::string Invalid;
};

enum class TJournalRead : std::uint8_t {
  Read,        // at least its start record was read
  NoStart,     // empty, or torn before its first record
  TooLarge,    // over kMaxJournalBytes: not read
  NotRegular,  // a link, a FIFO or a device: not read
  Failed,      // it could not be opened or read
};
// Reads a journal (a regular file of at most kMaxJournalBytes). The error
// (UTF-8) tells why it was not read.
TJournalRead ReadJournal(const std::string& path, TJournalReplay& replay, std::string& error);
// The same over bytes already read.
TJournalRead ParseJournal(std::string_view bytes, TJournalReplay& replay, std::string& error);

// Renames a journal that was not read beside itself (kJournalAsideExtension,
// and a number when that name is taken), so that it is not found again.
// The new path, or empty (with the reason, UTF-8).
std::string SetJournalAside(const std::string& path, std::string& error);
// The note that a journal was set aside unread (Windows-1251).
std::string JournalAsideNote(TJournalRead why, const std::string& path,
                             const std::string& asidePath);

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
  // Renames it aside (SetJournalAside) and lets it go: the new path, or empty.
  std::string SetAside(std::string& error);
  int ReleaseFd();

 private:
  std::string path_;
  int fd_ = -1;
};

// The journals in `folder` whose program is gone: their lock could be taken
// (a running Kestrel holds its journal's lock for as long as it runs). Each
// comes locked, oldest first. Only regular files are taken.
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
  TJournalFields& Moment(const LocalDateTime& t);
  TJournalFields& Given(const TGivenAnswer& given);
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
  // `draws`: the random source's position after the questions settled
  // (TRejudged::Draws); the break (BreakSeconds) is journaled at the plan.
  void SetResume(std::uint64_t draws, std::int32_t breakSeconds, bool breakCounts);

  TAttemptStart BeginAttempt() override;
  void PlanQuestions(TQuestSlots& slots, const TTestSettings& settings) override;
  TFetched NextQuestion(TQuestSlots& slots) override;
  void SettleSlot(TQuestSlots& slots, TAskResult outcome) override;
  bool ReportOutcome(TAskResult outcome, const std::string& answerText, std::int32_t mark) override;
  bool EndsAttempt(TAskResult outcome) const override { return inner_.EndsAttempt(outcome); }
  void EndAttempt() override { inner_.EndAttempt(); }

 private:
  void Tick();
  void Judged(TAskResult result, const std::string& answerText, long double score,
              const TGivenAnswer& given);

  TQuestionSource& inner_;
  TSessionEngine& engine_;
  TAttemptJournal& journal_;
  TJournalStart start_;
  bool resuming_ = false;
  std::uint64_t resumeDraws_ = 0;
  std::int32_t breakSeconds_ = 0;
  bool breakCounts_ = false;
  std::int32_t current_ = -1;
};

// How the journal's test is now.
enum class TJournalTest : std::uint8_t {
  Same,     // as it was at the start
  Changed,  // a regular file, but not the same
  Missing,  // gone, unreadable, or not a regular file
};
TJournalTest CheckJournalTest(const TJournalReplay& replay);

// A journal's answers judged again against the test as it is now, by the
// session engine itself (its judging, mark and log), with the settings and
// the bonus of `options` and the journal's seed for the order.
struct TRejudged {
  bool TestRead = false;  // the test was opened and its questions read
  // Every journaled answer fits the test: the same question at its turn, an
  // answer its question can have, a skip while skips were left.
  bool Complete = false;
  std::string Problem;  // why not (UTF-8)
  TResumeState State;   // where the attempt stands, to go on from
  std::uint64_t Draws = 0;
  std::int32_t AnsweredCount = 0;
  std::int32_t QuestionCount = 0;  // of the attempt
  // The attempt's record as it stands (ended here, not marked interrupted).
  TStatItem Record;
};
// `openTest` false: the test is not opened (it is missing or not a regular
// file), and nothing is judged (mark 0).
TRejudged Rejudge(const TJournalReplay& replay, TTestArchive& archive, TPasswordLookup& passwords,
                  const TLocalOptions& options, bool openTest);

// The seconds from the journal's last record to `now` (seconds since the
// epoch): the length of the break.
std::int32_t BreakSeconds(const TJournalReplay& replay, std::int64_t now);
// The line a break adds to the log (Windows-1251).
std::string BreakNote(std::int32_t seconds, bool counted);

// The engine's state to go on from at `now` (seconds since the epoch). The
// break (from the last record to now) is noted in the log; unless
// `breakCounts`, it counts neither against the limits nor in the duration.
TResumeState PrepareResume(const TJournalReplay& replay, const TRejudged& judged, std::int64_t now,
                           bool breakCounts);

// What may be done with an orphan journal.
enum class TResumeChoice : std::uint8_t {
  Offer,        // the test is as it was: the test-taker may go on
  TestChanged,  // the test file changed or is gone: stored as interrupted
  Forbidden,    // the options forbid going on: stored as interrupted
  Invalid,      // the journal holds what cannot have happened: stored as interrupted
};
TResumeChoice ResumeChoiceFor(const TJournalReplay& replay, TJournalTest test,
                              const TRejudged& judged, bool allowResume);
// The reason logged for a journal that is stored, not continued (Windows-1251).
std::string_view StoredReason(TResumeChoice choice);

// The record of a journaled attempt that does not go on: interrupted, with
// `reason` (Windows-1251, may be empty) and the break noted in its log; its
// mark is the one of the answers judged again.
TStatItem InterruptedRecord(const TJournalReplay& replay, const TRejudged& judged, std::int64_t now,
                            std::string_view reason);

// Seconds since the epoch.
std::int64_t JournalNow();

}  // namespace orv
