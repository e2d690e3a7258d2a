/*
 * Reads a JSON answer script into a TakeScript: the taker's FIO and OtherInf texts and an ordered
 * list of actions. Every key is checked, texts must fit Windows-1251 and are stored converted, and
 * each error names the action by its place counted from 1. An action holds at most one kind
 * (choose, order, type, skip, interrupt) and may add a wait in seconds and an ok flag.
 */
#include "orvnet/TakeScript.h"

#include <nlohmann/json.hpp>

#include "model/Cp1251.h"
#include "orvnet/Command.h"
#include "orvnet/JsonInput.h"

namespace orv::cli {
namespace {

using nlohmann::json;

std::string Where(std::size_t i) {
  return "answers: action " + std::to_string(i + 1);
}

// Each number must be an integer from 1 to 255, so the error's "from 1" also covers 0, negatives,
// fractions and values above 255.
std::vector<std::int32_t> Numbers(const json& j, const std::string& where) {
  if (!j.is_array()) throw CliError(where + ": a list of answer numbers is expected");
  std::vector<std::int32_t> out;
  for (const json& n : j) {
    if (!n.is_number_integer() || n.get<long long>() < 1 || n.get<long long>() > 255)
      throw CliError(where + ": answer numbers are whole numbers from 1");
    out.push_back(n.get<std::int32_t>());
  }
  return out;
}

}  // namespace

TakeScript ParseTakeScript(const std::string& file) {
  const json j = ReadJsonFile(file);
  if (!j.is_object())
    throw CliError("answers: an object with FIO, OtherInf and actions is expected");
  ExpectKnownKeys(j, {"FIO", "OtherInf", "actions"}, "answers");
  TakeScript s;
  // Both keys are required; the first letter picks the field, "FIO" going to fio and "OtherInf" to
  // otherInf.
  for (const char* key : {"FIO", "OtherInf"}) {
    if (!j.contains(key) || !j[key].is_string())
      throw CliError(std::string("answers: \"") + key + "\" (a text) is missing");
    const std::string text = j[key].get<std::string>();
    if (!IsCp1251Representable(text))
      throw CliError(std::string("answers: \"") + key + "\" has characters Windows-1251 lacks");
    (key[0] == 'F' ? s.fio : s.otherInf) = Utf8ToCp1251(text);
  }
  if (!j.contains("actions") || !j["actions"].is_array())
    throw CliError("answers: \"actions\" (a list) is missing");
  const auto& list = j["actions"];
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& a = list[i];
    if (!a.is_object()) throw CliError(Where(i) + ": an object is expected");
    TTakeAction act;
    int kinds = 0;
    // kinds counts the keys that set the action kind, so two in one object, such as choose with
    // skip, are refused after the loop; wait and ok are not counted.
    for (const auto& [key, value] : a.items()) {
      if (key == "wait") {
        if (!value.is_number_integer() || value.get<long long>() < 0 ||
            value.get<long long>() > 1000000)
          throw CliError(Where(i) + ": \"wait\" takes seconds, 0 to 1000000");
        act.Wait = value.get<std::int32_t>();
      } else if (key == "ok") {
        if (!value.is_boolean()) throw CliError(Where(i) + ": \"ok\" takes true or false");
        act.Ok = value.get<bool>();
      } else if (key == "choose" || key == "order") {
        act.Action = key == "choose" ? TTakeAction::Choose : TTakeAction::Order;
        act.Answers = Numbers(value, Where(i));
        ++kinds;
      } else if (key == "type") {
        if (!value.is_string()) throw CliError(Where(i) + ": \"type\" takes a text");
        const std::string text = value.get<std::string>();
        if (!IsCp1251Representable(text))
          throw CliError(Where(i) + ": the text has characters Windows-1251 lacks");
        // Lines as the typed field holds them.
        act.Text = LFToCRLF(Utf8ToCp1251(text));
        act.Action = TTakeAction::Type;
        ++kinds;
      } else if (key == "skip" || key == "interrupt") {
        // Only the JSON value true is accepted; false, 1 or "true" throws.
        if (value != true) throw CliError(Where(i) + ": \"" + key + "\" takes true");
        act.Action = key == "skip" ? TTakeAction::Skip : TTakeAction::Interrupt;
        ++kinds;
      } else {
        throw CliError(Where(i) + ": unknown key \"" + key + "\"");
      }
    }
    if (kinds > 1) throw CliError(Where(i) + ": one of choose, order, type, skip, interrupt");
    // An object with only "wait" is kept as a pause with the default action; one with only "ok",
    // or an empty one, is refused.
    if (kinds == 0 && !a.contains("wait")) throw CliError(Where(i) + ": nothing to do");
    s.actions.push_back(std::move(act));
  }
  return s;
}

}  // namespace orv::cli
