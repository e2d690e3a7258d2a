#pragma once
// Questions as JSON for the orvnet tool. Keys are the record field names;
// texts are UTF-8 in JSON and Windows-1251 in the record. AttachFile is a file
// name or path and is passed through as the file system's bytes.

#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

#include "model/TestTypes.h"

namespace orv::cli {

nlohmann::ordered_json AttachToJson(const TAttachParams& a);
nlohmann::ordered_json QuestionToJson(const TTestQuestion& q);

// Missing keys keep the record's defaults; an unknown key, a value of the
// wrong type or out of range throws CliError naming the key and the range.
TAttachParams AttachFromJson(const nlohmann::json& j);
TTestQuestion QuestionFromJson(const nlohmann::json& j);
// The question's "Enabled" (true when absent); anything but a JSON boolean throws.
bool QuestionEnabledFromJson(const nlohmann::json& j);

// The values an answer's Prior may take in a question of this kind with this
// many answers: a priority for one choice (0 to 10) and for typed and several
// choices (-10 to 10), the place in the right order for a sequence.
std::pair<long long, long long> PriorRange(std::uint8_t questType, std::size_t answerCount);

// The question in readable form, UTF-8, for the terminal.
std::string QuestionToText(const TTestQuestion& q);

// Writes an object whose last member is a long array exactly as dump(2)
// writes it whole, the array's elements given one at a time, so that
// neither the elements nor the text are ever held together (a test of tens
// of thousands of questions).
class TJsonArrayWriter {
 public:
  // `head`: the object, its last member an empty array (to be filled).
  TJsonArrayWriter(std::ostream& out, const nlohmann::ordered_json& head);
  void Add(const nlohmann::ordered_json& element);
  // Closes the array, then the object after the members of `more`.
  void End(const nlohmann::ordered_json& more = nlohmann::ordered_json::object());

 private:
  std::ostream& out_;
  std::size_t count_ = 0;
};

}  // namespace orv::cli
