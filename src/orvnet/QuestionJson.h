#pragma once
// Questions as JSON for the orvnet tool. Keys are the record field names;
// texts are UTF-8 in JSON and Windows-1251 in the record. AttachFile is a file
// name or path and is passed through as the file system's bytes.

#include <nlohmann/json.hpp>

#include "model/TestTypes.h"

namespace orv::cli {

nlohmann::ordered_json AttachToJson(const TAttachParams& a);
nlohmann::ordered_json QuestionToJson(const TTestQuestion& q);

// Missing keys keep the record's defaults; a value of the wrong type or out of
// range throws CliError naming the key.
TAttachParams AttachFromJson(const nlohmann::json& j);
TTestQuestion QuestionFromJson(const nlohmann::json& j);

// The question in readable form, UTF-8, for the terminal.
std::string QuestionToText(const TTestQuestion& q);

}  // namespace orv::cli
