#pragma once
// The in-memory test: questions, answers, attachment parameters and the
// per-test settings. Plain values; copying a question copies everything.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum TQuestType : std::uint8_t {
  qtSingle = 0,    // one variant is picked
  qtInput = 1,     // the answer is typed and compared with synonyms
  qtMultiple = 2,  // several variants are picked
  qtSequence = 3,  // the variants are put in order
};

enum TAttachType : std::uint8_t {
  atNone = 0,
  atPicture = 1,
  atSound = 2,
  atVideo = 3,
  atFormula = 4,
  atOle = 5,
};

struct TAttachParams {
  bool Reserved1 = false;  // unused; a rewrite keeps what was read
  bool Reserved2 = false;  // unused; a rewrite keeps what was read
  bool AutoStart = false;
  bool LoopSound = false;
  bool ReplaceText = false;
  bool ShowInPopup = false;
  std::uint8_t ShownType = 0;  // 0 natural size, 1 stretched, 2 stretched keeping aspect
  std::uint16_t Width = 0;     // formula and OLE objects: the author's size
  std::uint16_t Height = 0;

  friend bool operator==(const TAttachParams&, const TAttachParams&) = default;
};

// Entry name that stands for "no attachment" in a stored question.
inline constexpr std::string_view kNoAttachFile = "NONONONO.NON";

struct TTestAnswer {
  std::int8_t Prior = 0;
  std::string Text;  // Windows-1251; qtInput: synonyms separated by the byte 0xA6
  TAttachParams Attach;
  TAttachType AttachType = atNone;  // derived from AttachFile, never stored
  // Stored: a 12-character entry name or "NONONONO.NON". In memory after an
  // extraction, or while editing: a path on disk (the file system's own bytes).
  std::string AttachFile = std::string(kNoAttachFile);

  friend bool operator==(const TTestAnswer&, const TTestAnswer&) = default;
};

struct TTestQuestion {
  std::uint8_t QuestType = qtSingle;
  std::uint8_t Priority = 1;
  std::uint16_t TimeLimit = 0;
  std::string Text;
  std::vector<TTestAnswer> Answers;
  TAttachParams Attach;
  TAttachType AttachType = atNone;
  std::string AttachFile = std::string(kNoAttachFile);

  friend bool operator==(const TTestQuestion&, const TTestQuestion&) = default;
};

struct TTestSettings {
  std::int32_t GlobalTimeLimit = -1;
  bool TimeLimitForAlTest = false;
  bool NoLimitForInput = false;
  std::int32_t QuestsCount = 10;
  bool QuestsByOrder = false;
  bool AnswersByOrder = false;
  std::int32_t ShowRightAnswer = -1;
  std::int32_t MissedCount = 0;

  friend bool operator==(const TTestSettings&, const TTestSettings&) = default;
};

// The eight keys of TTestSettings, in field order, as written to INI texts.
inline constexpr std::string_view kTestSettingsSection = "TestSettings";
inline constexpr std::string_view kTestSettingsKeys[8] = {
    "GlobalTimeLimit", "TimeLimitForAlTest", "NoLimitForInput", "QuestsCount",
    "QuestsByOrder",   "AnswersByOrder",     "ShowRightAnswer", "MissedCount"};

// The kind of an attachment from its file name's extension.
TAttachType AttachTypeOfFile(std::string_view fileName);

// The display name of an attachment kind (Windows-1251).
std::string_view AttachTypeName(TAttachType type);

// The editor's caption of a question kind (Windows-1251); empty for an
// unknown value.
std::string_view QuestTypeCaption(std::uint8_t type);

// The largest text a question file can hold, and the most answers.
inline constexpr std::size_t kMaxTextLength = 65535;
inline constexpr std::size_t kMaxAnswers = 255;

}  // namespace orv
