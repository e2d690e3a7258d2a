/*
 * Converts test questions between the record types and JSON, and renders them as readable text.
 * Readers go field by field through small helpers that keep the record's default when a key is
 * absent and throw CliError naming the key when its type or range is wrong; an answer's errors are
 * rethrown with its number in front. Texts go out as UTF-8, and question and answer texts come
 * back in as Windows-1251. TJsonArrayWriter writes an object whose last member is a large array in
 * pieces (head, each element, tail) that together match a single dump(2).
 */
#include "orvnet/QuestionJson.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "model/Cp1251.h"
#include "orvnet/Command.h"
#include "orvnet/JsonInput.h"

namespace orv::cli {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string Utf8(std::string_view cp1251) {
  return Cp1251ToUtf8(cp1251);
}

// Returns fallback when the key is absent; a non-integer (1.0 or true included) or a value outside
// lo to hi throws. For example "Priority": 11 against 1 to 10 gives "\"Priority\" 11 is outside 1
// to 10". Callers pass lo and hi within T's range, so the cast keeps the value.
template <typename T>
T IntegerField(const json& j, const char* key, T fallback, long long lo, long long hi) {
  if (!j.contains(key)) return fallback;
  const json& v = j.at(key);
  if (!v.is_number_integer()) throw CliError(std::string("\"") + key + "\" must be an integer");
  const long long n = v.get<long long>();
  if (n < lo || n > hi)
    throw CliError(std::string("\"") + key + "\" " + v.dump() + " is outside " +
                   std::to_string(lo) + " to " + std::to_string(hi));
  return static_cast<T>(n);
}

// Only a JSON boolean is accepted; 0 or "true" throws with the value shown.
bool BoolField(const json& j, const char* key, bool fallback) {
  if (!j.contains(key)) return fallback;
  if (!j.at(key).is_boolean())
    throw CliError(std::string("\"") + key + "\" must be true or false, not " + j.at(key).dump());
  return j.at(key).get<bool>();
}

std::string TextField(const json& j, const char* key, const std::string& fallback) {
  if (!j.contains(key)) return fallback;
  if (!j.at(key).is_string()) throw CliError(std::string("\"") + key + "\" must be a string");
  return j.at(key).get<std::string>();
}

// A UTF-8 text from JSON as Windows-1251; characters the code page lacks are
// refused rather than silently turned into '?'.
std::string TextFieldCp1251(const json& j, const char* key, const std::string& fallback) {
  // TextField runs only when the key exists, so its empty fallback is never used; it serves to
  // refuse a non-string.
  if (!j.contains(key)) return fallback;
  const std::string utf8 = TextField(j, key, {});
  if (!IsCp1251Representable(utf8))
    throw CliError(std::string("\"") + key + "\" holds characters that Windows-1251 cannot store");
  return Utf8ToCp1251(utf8);
}

// Drops carriage returns and puts pad after each line feed, so continuation lines line up under
// the label; "a\r\nb" with six spaces becomes "a\n      b".
std::string Indent(const std::string& text, const std::string& pad) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += pad;
  }
  return out;
}

// Names the flags that are on, separated by spaces, then always the three numbers: AutoStart and
// LoopSound on with ShownType 1 give "AutoStart LoopSound ShownType=1 Width=0 Height=0".
std::string FlagsText(const TAttachParams& a) {
  std::string out;
  auto add = [&](bool on, const char* name) {
    if (on) out += std::string(out.empty() ? "" : " ") + name;
  };
  add(a.Reserved1, "Reserved1");
  add(a.Reserved2, "Reserved2");
  add(a.AutoStart, "AutoStart");
  add(a.LoopSound, "LoopSound");
  add(a.ReplaceText, "ReplaceText");
  add(a.ShowInPopup, "ShowInPopup");
  out += std::string(out.empty() ? "" : " ") + "ShownType=" + std::to_string(a.ShownType) +
         " Width=" + std::to_string(a.Width) + " Height=" + std::to_string(a.Height);
  return out;
}

}  // namespace

ordered_json AttachToJson(const TAttachParams& a) {
  return {{"Reserved1", a.Reserved1},
          {"Reserved2", a.Reserved2},
          {"AutoStart", a.AutoStart},
          {"LoopSound", a.LoopSound},
          {"ReplaceText", a.ReplaceText},
          {"ShowInPopup", a.ShowInPopup},
          {"ShownType", a.ShownType},
          {"Width", a.Width},
          {"Height", a.Height}};
}

// Answers keep their order; every text, AttachFile included, is converted to UTF-8 for output.
ordered_json QuestionToJson(const TTestQuestion& q) {
  ordered_json answers = ordered_json::array();
  for (const auto& a : q.Answers)
    answers.push_back({{"Prior", a.Prior},
                       {"Text", Utf8(a.Text)},
                       {"AttachFile", Utf8(a.AttachFile)},
                       {"Attach", AttachToJson(a.Attach)}});
  return {{"QuestType", q.QuestType},         {"Priority", q.Priority},
          {"TimeLimit", q.TimeLimit},         {"Text", Utf8(q.Text)},
          {"AttachFile", Utf8(q.AttachFile)}, {"Attach", AttachToJson(q.Attach)},
          {"Answers", std::move(answers)}};
}

// Starts from a default TAttachParams so absent keys keep their defaults; ShownType accepts only 0
// to 2.
TAttachParams AttachFromJson(const json& j) {
  if (!j.is_object()) throw CliError("\"Attach\" must be an object");
  ExpectKnownKeys(j,
                  {"Reserved1", "Reserved2", "AutoStart", "LoopSound", "ReplaceText", "ShowInPopup",
                   "ShownType", "Width", "Height"},
                  "\"Attach\"");
  TAttachParams a;
  a.Reserved1 = BoolField(j, "Reserved1", a.Reserved1);
  a.Reserved2 = BoolField(j, "Reserved2", a.Reserved2);
  a.AutoStart = BoolField(j, "AutoStart", a.AutoStart);
  a.LoopSound = BoolField(j, "LoopSound", a.LoopSound);
  a.ReplaceText = BoolField(j, "ReplaceText", a.ReplaceText);
  a.ShowInPopup = BoolField(j, "ShowInPopup", a.ShowInPopup);
  a.ShownType = IntegerField<std::uint8_t>(j, "ShownType", a.ShownType, 0, 2);
  a.Width = IntegerField<std::uint16_t>(j, "Width", a.Width, 0, 65535);
  a.Height = IntegerField<std::uint16_t>(j, "Height", a.Height, 0, 65535);
  return a;
}

// For a sequence of 4 answers the range is 0 to 3; with no answers it is 0 to -1, but then no
// answer is checked against it. Every kind other than one-choice and sequence gets -10 to 10.
std::pair<long long, long long> PriorRange(std::uint8_t questType, std::size_t answerCount) {
  switch (questType) {
    case qtSingle: return {0, 10};
    case qtSequence: return {0, static_cast<long long>(answerCount) - 1};
    default: return {-10, 10};
  }
}

namespace {

// What each kind's answer priorities mean, for the message that refuses one.
const char* PriorMeaning(std::uint8_t questType) {
  switch (questType) {
    case qtSingle: return "priority of an answer to a one-choice question";
    case qtSequence: return "place in the right order, counted from 0";
    default: return "priority of an answer to this kind of question";
  }
}

}  // namespace

TTestQuestion QuestionFromJson(const json& j) {
  if (!j.is_object()) throw CliError("a question must be a JSON object");
  ExpectKnownKeys(
      j,
      {"QuestType", "Priority", "TimeLimit", "Text", "AttachFile", "Attach", "Answers", "Enabled"},
      "question");
  TTestQuestion q;
  // QuestType is read before the answers because the range of each answer's Prior depends on it.
  q.QuestType = IntegerField<std::uint8_t>(j, "QuestType", q.QuestType, 0, 3);
  q.Priority = IntegerField<std::uint8_t>(j, "Priority", q.Priority, 1, 10);
  q.TimeLimit = IntegerField<std::uint16_t>(j, "TimeLimit", q.TimeLimit, 0, 65535);
  q.Text = TextFieldCp1251(j, "Text", q.Text);
  if (q.Text.size() > kMaxTextLength) throw CliError("\"Text\" is longer than 65535 bytes");
  q.AttachFile = TextField(j, "AttachFile", q.AttachFile);
  // The attachment type is derived from the file name; the JSON has no key for it.
  q.AttachType = AttachTypeOfFile(q.AttachFile);
  if (j.contains("Attach")) q.Attach = AttachFromJson(j.at("Attach"));
  // Called so that a non-boolean "Enabled" throws here; the returned value is not stored in the
  // question.
  QuestionEnabledFromJson(j);
  if (j.contains("Answers")) {
    const json& answers = j.at("Answers");
    if (!answers.is_array()) throw CliError("\"Answers\" must be an array");
    if (answers.size() > kMaxAnswers) throw CliError("a question holds at most 255 answers");
    // Computed once from the answer count, so a sequence's places run from 0 to the count minus
    // one.
    const auto [lo, hi] = PriorRange(q.QuestType, answers.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const json& aj = answers[i];
      const std::string where = "answer " + std::to_string(i + 1);
      if (!aj.is_object()) throw CliError(where + ": must be a JSON object");
      ExpectKnownKeys(aj, {"Prior", "Text", "AttachFile", "Attach"}, where);
      // An error from any field of this answer comes out prefixed, as in "answer 2: \"Prior\" 11
      // is outside 0 to 10 (priority of an answer to a one-choice question)".
      try {
        TTestAnswer a;
        if (aj.contains("Prior")) {
          const json& prior = aj.at("Prior");
          if (!prior.is_number_integer()) throw CliError("\"Prior\" must be an integer");
          const long long n = prior.get<long long>();
          if (n < lo || n > hi)
            throw CliError("\"Prior\" " + std::to_string(n) + " is outside " + std::to_string(lo) +
                           " to " + std::to_string(hi) + " (" + PriorMeaning(q.QuestType) + ")");
          a.Prior = static_cast<std::int8_t>(n);
        }
        a.Text = TextFieldCp1251(aj, "Text", a.Text);
        if (a.Text.size() > kMaxTextLength) throw CliError("\"Text\" is longer than 65535 bytes");
        a.AttachFile = TextField(aj, "AttachFile", a.AttachFile);
        a.AttachType = AttachTypeOfFile(a.AttachFile);
        if (aj.contains("Attach")) a.Attach = AttachFromJson(aj.at("Attach"));
        q.Answers.push_back(std::move(a));
      } catch (const CliError& e) {
        throw CliError(where + ": " + e.what());
      }
    }
  }
  return q;
}

bool QuestionEnabledFromJson(const json& j) {
  return BoolField(j, "Enabled", true);
}

std::string QuestionToText(const TTestQuestion& q) {
  std::ostringstream out;
  out << "QuestType: " << int(q.QuestType);
  if (const auto caption = QuestTypeCaption(q.QuestType); !caption.empty())
    out << " (" << Utf8(caption) << ")";
  out << "\nPriority: " << int(q.Priority) << "\nTimeLimit: " << q.TimeLimit << "\n";
  out << "Text: " << Indent(Utf8(q.Text), "      ") << "\n";
  out << "AttachFile: " << Utf8(q.AttachFile) << " (" << Utf8(AttachTypeName(q.AttachType))
      << ")\nAttach: " << FlagsText(q.Attach) << "\n";
  out << "Answers: " << q.Answers.size() << "\n";
  for (std::size_t i = 0; i < q.Answers.size(); ++i) {
    const auto& a = q.Answers[i];
    out << "  " << i + 1 << ". Prior " << int(a.Prior) << ": " << Indent(Utf8(a.Text), "     ")
        << "\n";
    // The attachment line appears only for an answer with an attachment type or a file name other
    // than kNoAttachFile.
    if (a.AttachType != atNone || a.AttachFile != kNoAttachFile)
      out << "     AttachFile: " << Utf8(a.AttachFile) << " (" << Utf8(AttachTypeName(a.AttachType))
          << ")\n";
    // Printed only when the parameters differ from the defaults.
    if (a.Attach != TAttachParams{}) out << "     Attach: " << FlagsText(a.Attach) << "\n";
  }
  return out.str();
}

namespace {
// The tail that dump(2) writes for an object whose last member is an empty array: the "[]", a line
// break and the closing brace.
constexpr std::string_view kEmptyArrayEnd = "[]\n}";
}  // namespace

// Writes the head's dump without that tail, so output stops right after the last member's key and
// colon: {"Name":"x","Questions":[]} goes out up to "\"Questions\": ". The replace handler writes
// invalid UTF-8 as U+FFFD instead of throwing.
TJsonArrayWriter::TJsonArrayWriter(std::ostream& out, const ordered_json& head) : out_(out) {
  const std::string text =
      head.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  out_ << std::string_view(text).substr(0, text.size() - kEmptyArrayEnd.size());
}

void TJsonArrayWriter::Add(const ordered_json& element) {
  // An element sits two levels deep: each of its lines four spaces in. It
  // goes out in one write (the stream passes each write on to stdio).
  const std::string text =
      element.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // The first element opens the array; each later one is preceded by a comma.
  std::string indented(count_++ == 0 ? "[\n    " : ",\n    ");
  indented.reserve(text.size() * 2);
  // Each line after the first gets four more spaces. On the last line find returns npos, so min
  // clamps end to the text's size and the loop ends after it.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    indented.append(text, at, end - at);
    if (end < text.size()) indented += "\n    ";
    at = end + 1;
  }
  out_ << indented;
}

void TJsonArrayWriter::End(const ordered_json& more) {
  // An empty array is written as dump(2) writes one, "[]" on the same line; otherwise the bracket
  // closes on its own line, two spaces in.
  out_ << (count_ == 0 ? "[]" : "\n  ]");
  if (!more.empty()) {
    // Its members as the object's dump(2) has them, without its "{\n".
    const std::string text =
        more.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // substr(2) skips the leading "{\n", leaving more's members two spaces in and its closing
    // brace, which then closes the whole object.
    out_ << ",\n" << std::string_view(text).substr(2);
  } else {
    out_ << "\n}";
  }
  // dump ends without a line break, so one is added here.
  out_ << "\n";
}

}  // namespace orv::cli
