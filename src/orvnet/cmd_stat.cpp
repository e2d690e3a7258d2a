// orvnet stat list [--json] | stat show INDEX [--json] | stat delete INDEX... |
// stat clear   (all with [--home DIR])

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "model/Cp1251.h"
#include "orvnet/Command.h"
#include "orvnet/SuiteHome.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatisticUnit.h"

namespace orv::cli {
namespace {

// The store the options name, opened as the programs open it. Nullptr when
// there is no store yet (a listing makes none).
std::unique_ptr<TStatistic> OpenStore(Context& /*ctx*/, bool createMissing) {
  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  const std::string path = StatisticStorePath(options, SuiteFolder());
  std::error_code ec;
  if (!createMissing && !std::filesystem::exists(path, ec)) return nullptr;
  auto store = std::make_unique<TStatistic>(path);
  store->ProgID = ReadProgID(SuiteFile(kOptionsFileName));
  // A damaged store moved aside has been reported on standard error already.
  if (store->LastError() == seReadWrite && store->Count() == 0)
    throw CliError(path + ": the store cannot be read: " + store->LastErrorDetail());
  return store;
}

// What the store repaired (a torn tail cut off, damaged records left behind),
// each naming what was kept and where the copy went.
void PrintRepairs(Context& ctx, const TStatistic* store) {
  if (!store) return;
  for (const std::string& w : store->Warnings()) ctx.err << "warning: " << w << "\n";
}

nlohmann::ordered_json ItemJson(const TStatItem& item) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (std::size_t i = 0; i < 10; ++i)
    j[kStatItemFieldNames[i]] = Cp1251ToUtf8(item.*kStatItemFields[i]);
  j["OtherComputer"] = item.OtherComputer;
  return j;
}

int ParseIndex(const std::string& text, int count) {
  std::size_t used = 0;
  int index = -1;
  try {
    index = std::stoi(text, &used);
  } catch (...) {
    used = 0;
  }
  if (used != text.size() || text.empty()) throw CliError("'" + text + "' is not a record index");
  if (index < 0 || index >= count)
    throw CliError("no record " + text + " (the store holds " + std::to_string(count) + ")");
  return index;
}

// A Windows-1251 text as a JSON string in UTF-8, escaped as the JSON
// library's dump escapes it: a listing of tens of thousands of records
// spends most of its time here, and the library checks every byte of UTF-8
// this conversion makes valid by construction.
void AppendJsonString(std::string& out, std::string_view cp1251) {
  static const std::array<std::string, 256> forms = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      switch (c) {
        case '"': t[b] = "\\\""; break;
        case '\\': t[b] = "\\\\"; break;
        case '\b': t[b] = "\\b"; break;
        case '\f': t[b] = "\\f"; break;
        case '\n': t[b] = "\\n"; break;
        case '\r': t[b] = "\\r"; break;
        case '\t': t[b] = "\\t"; break;
        default:
          if (b < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", b);
            t[b] = code;
          } else {
            t[b] = Cp1251ToUtf8(std::string_view(&c, 1));
          }
      }
    }
    return t;
  }();
  out += '"';
  for (const char c : cp1251) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x80 && c != '"' && c != '\\')
      out += c;
    else
      out += forms[b];
  }
  out += '"';
}

// One record of the JSON array, laid out as the array's dump(2) lays it out.
std::string ArrayItemJson(const TStatItem& item) {
  std::string text = "  {\n";
  for (std::size_t i = 0; i < 10; ++i) {
    text += "    \"";
    text += kStatItemFieldNames[i];
    text += "\": ";
    AppendJsonString(text, item.*kStatItemFields[i]);
    text += ",\n";
  }
  text +=
      item.OtherComputer ? "    \"OtherComputer\": true\n  }" : "    \"OtherComputer\": false\n  }";
  return text;
}

int List(Args& args, Context& ctx) {
  const bool asJson = args.TakeFlag("json");
  args.ExpectEnd();
  auto store = OpenStore(ctx, false);
  // Each record is printed as soon as it is read: memory does not grow with
  // the store.
  std::size_t printed = 0;
  if (asJson) ctx.out << "[";
  if (store)
    store->ForEachRecord([&](std::size_t i, const TStatItem& item) {
      if (asJson) {
        ctx.out << (printed == 0 ? "\n" : ",\n") << ArrayItemJson(item);
      } else {
        ctx.out << i << "\t" << Cp1251ToUtf8(item.DateOfTest) << "\t" << Cp1251ToUtf8(item.FIO)
                << "\t" << Cp1251ToUtf8(item.TestName) << "\t" << Cp1251ToUtf8(item.Mark) << "/"
                << Cp1251ToUtf8(item.BonusSys) << "\t" << Cp1251ToUtf8(item.Interrupt)
                << (item.OtherComputer ? "\t*" : "") << "\n";
      }
      ++printed;
      return true;
    });
  if (asJson) ctx.out << (printed == 0 ? "]\n" : "\n]\n");
  PrintRepairs(ctx, store.get());
  if (store)
    for (const auto& [index, why] : store->Unreadable())
      ctx.err << "warning: record " << index << " cannot be read, shown empty: " << why << "\n";
  return 0;
}

int Show(Args& args, Context& ctx) {
  const bool asJson = args.TakeFlag("json");
  const std::string text = args.TakePositional("record index");
  args.ExpectEnd();
  auto store = OpenStore(ctx, false);
  const int index = ParseIndex(text, store ? store->Count() : 0);
  PrintRepairs(ctx, store.get());
  TStatItem item;
  if (!store->ReadRecord(index, item))
    throw CliError("record " + text + " cannot be read: " + store->LastErrorDetail());
  if (asJson) {
    ctx.out << ItemJson(item).dump(2) << "\n";
    return 0;
  }
  for (std::size_t i = 0; i < 10; ++i) {
    std::string value = Cp1251ToUtf8(item.*kStatItemFields[i]);
    if (kStatItemFields[i] == &TStatItem::LogOfTest) {
      std::erase(value, '\r');
      ctx.out << kStatItemFieldNames[i] << ":\n" << value;
      if (!value.empty() && value.back() != '\n') ctx.out << "\n";
    } else {
      ctx.out << kStatItemFieldNames[i] << ": " << value << "\n";
    }
  }
  ctx.out << "OtherComputer: " << (item.OtherComputer ? "true" : "false") << "\n";
  return 0;
}

int Delete(Args& args, Context& ctx) {
  const std::vector<std::string> indexes = args.TakeRest();
  if (indexes.empty()) throw CliError("missing record index");
  auto store = OpenStore(ctx, false);
  const int count = store ? store->Count() : 0;
  // Indexes name records of the list as it is now; the deletion itself goes
  // by entry name, all in one rewrite.
  std::set<std::string> names;
  for (const auto& text : indexes)
    names.insert(store->Records()[static_cast<std::size_t>(ParseIndex(text, count))]);
  const bool deleted = store->DeleteRecords({names.begin(), names.end()});
  PrintRepairs(ctx, store.get());
  if (!deleted)
    throw CliError(store->FileName() +
                   ": could not be written (nothing was deleted): " + store->LastErrorDetail());
  ctx.out << "deleted " << names.size() << " record(s); " << store->Count() << " left\n";
  return 0;
}

int Clear(Args& args, Context& ctx) {
  args.ExpectEnd();
  auto store = OpenStore(ctx, true);
  store->Clear();
  PrintRepairs(ctx, store.get());
  if (store->LastError() == seReadWrite)
    throw CliError(store->FileName() + ": could not be written: " + store->LastErrorDetail());
  ctx.out << "cleared " << store->FileName() << "\n";
  return 0;
}

int Stat(Args& args, Context& ctx) {
  TakeHome(args);
  const std::string action = args.TakePositional("action (list, show, delete, clear)");
  if (action == "list") return List(args, ctx);
  if (action == "show") return Show(args, ctx);
  if (action == "delete") return Delete(args, ctx);
  if (action == "clear") return Clear(args, ctx);
  throw CliError("unknown stat action '" + action + "'");
}

const Registrar registrar(
    "stat", "stat list [--json] | show INDEX [--json] | delete INDEX... | clear [--home DIR]",
    Stat);

}  // namespace
}  // namespace orv::cli
