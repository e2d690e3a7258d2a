// orvnet stat list [--json] | stat show INDEX [--json] | stat delete INDEX... |
// stat clear | stat export --txt|--xlsx FILE [--fields F,...] [--log] [--force] |
// stat summary [--test TITLE] [--json] | stat print ... (run by orvnet-qt,
// cmd_stat_print.cpp)   (all with [--home DIR]). The workbook of stat export
// --xlsx is written by orvnet-exchange (cmd_exchange.cpp).

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "model/Cp1251.h"
#include "orvnet/Command.h"
#include "orvnet/ExchangeCommand.h"
#include "orvnet/HandOver.h"
#include "orvnet/NetUsage.h"
#include "orvnet/SuiteHome.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"
#include "statistics/StatExport.h"
#include "statistics/StatSpool.h"
#include "statistics/StatTable.h"
#include "statistics/StatisticUnit.h"

namespace orv::cli {

Handler& StatPrintCommand() {
  static Handler command;
  return command;
}

StatWorkbookWriter& StatWorkbookExport() {
  static StatWorkbookWriter writer;
  return writer;
}

namespace {

// The store the options name, opened as the programs open it. Nullptr when
// there is no store yet (a listing makes none).
std::unique_ptr<TStatistic> OpenStore(Context& /*ctx*/, bool createMissing) {
  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  const std::string path = StatisticStorePath(options, SuiteFolder());
  std::error_code ec;
  if (!createMissing && !std::filesystem::exists(path, ec) &&
      !std::filesystem::exists(StatisticVolumeFolder(path), ec))
    return nullptr;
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

// The listing's output, written out in pieces of a fixed size: memory does
// not grow with the store. Room() hands out space to write into directly.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::ostream& out) : out_(out), bytes_(kFlushAt * 2, '\0') {}
  char* Room(std::size_t size) {
    if (used_ + size > bytes_.size()) bytes_.resize(std::max(bytes_.size() * 2, used_ + size));
    return bytes_.data() + used_;
  }
  void Used(std::size_t size) { used_ += size; }
  void Append(std::string_view text) {
    std::memcpy(Room(text.size()), text.data(), text.size());
    used_ += text.size();
  }
  // After each record: writes out what has gathered once it is enough.
  void Flush(bool always = false) {
    if (used_ < kFlushAt && !always) return;
    out_.write(bytes_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kFlushAt = 256 * 1024;
  std::ostream& out_;
  std::string bytes_;
  std::size_t used_ = 0;
};

// A Windows-1251 text as a JSON string in UTF-8, escaped as the JSON
// library's dump escapes it: a listing of tens of thousands of records
// spends much of its time here, and the library would check every byte of
// UTF-8 that this conversion makes valid by construction.
void AppendJsonString(OutputBuffer& out, std::string_view cp1251) {
  // Each byte's form: at most 6 bytes ("\u001f"), copied 8 at a time.
  struct Form {
    char bytes[7] = {};
    std::uint8_t size = 0;
  };
  static const std::array<Form, 256> forms = [] {
    std::array<Form, 256> t;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      std::string text;
      switch (c) {
        case '"': text = "\\\""; break;
        case '\\': text = "\\\\"; break;
        case '\b': text = "\\b"; break;
        case '\f': text = "\\f"; break;
        case '\n': text = "\\n"; break;
        case '\r': text = "\\r"; break;
        case '\t': text = "\\t"; break;
        default:
          if (b < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", b);
            text = code;
          } else {
            text = Cp1251ToUtf8(std::string_view(&c, 1));
          }
      }
      text.copy(t[b].bytes, text.size());
      t[b].size = static_cast<std::uint8_t>(text.size());
    }
    return t;
  }();
  char* const start = out.Room(cp1251.size() * 6 + 2 + sizeof(Form));
  char* p = start;
  *p++ = '"';
  for (const char c : cp1251) {
    const Form& form = forms[static_cast<unsigned char>(c)];
    std::memcpy(p, &form, sizeof form);
    p += form.size;
  }
  *p++ = '"';
  out.Used(static_cast<std::size_t>(p - start));
}

// Appends one record of the JSON array, laid out as the array's dump(2)
// lays it out.
void AppendArrayItemJson(OutputBuffer& out, const TStatItem& item) {
  out.Append("  {\n");
  for (std::size_t i = 0; i < 10; ++i) {
    out.Append("    \"");
    out.Append(kStatItemFieldNames[i]);
    out.Append("\": ");
    AppendJsonString(out, item.*kStatItemFields[i]);
    out.Append(",\n");
  }
  out.Append(item.OtherComputer ? "    \"OtherComputer\": true\n  }"
                                : "    \"OtherComputer\": false\n  }");
}

int List(Args& args, Context& ctx) {
  const bool asJson = args.TakeFlag("json");
  args.ExpectEnd();
  auto store = OpenStore(ctx, false);
  // Each record is printed as soon as it is read.
  OutputBuffer out(ctx.out);
  std::size_t printed = 0;
  if (asJson) out.Append("[");
  if (store)
    store->ForEachRecord([&](std::size_t i, const TStatItem& item) {
      if (asJson) {
        out.Append(printed == 0 ? "\n" : ",\n");
        AppendArrayItemJson(out, item);
      } else {
        out.Append(std::to_string(i) + "\t" + Cp1251ToUtf8(item.DateOfTest) + "\t" +
                   Cp1251ToUtf8(item.FIO) + "\t" + Cp1251ToUtf8(item.TestName) + "\t" +
                   Cp1251ToUtf8(item.Mark) + "/" + Cp1251ToUtf8(item.BonusSys) + "\t" +
                   Cp1251ToUtf8(item.Interrupt) + (item.OtherComputer ? "\t*" : "") + "\n");
      }
      ++printed;
      out.Flush();
      return true;
    });
  if (asJson) out.Append(printed == 0 ? "]\n" : "\n]\n");
  out.Flush(true);
  ctx.out.flush();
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
  if (!store) throw CliError("there is no statistics store yet: no record " + indexes.front());
  const int count = store->Count();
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

// The store's records as the viewer lists them when it starts
// (SortAsAtStartUp on the option SortColIndexSt).
// Nullptr store: none yet, no rows.
struct LoadedTable {
  std::unique_ptr<TStatistic> store;
  std::unique_ptr<TStatTable> table;
  std::vector<int> rows;
};

LoadedTable LoadTable(Context& ctx, const TGlobalOptions& options) {
  LoadedTable t;
  t.store = OpenStore(ctx, false);
  if (!t.store) return t;
  t.table = std::make_unique<TStatTable>(*t.store);
  if (!t.table->Load())
    throw CliError(t.store->FileName() + ": the store cannot be read: " + t.table->LastError());
  PrintRepairs(ctx, t.store.get());
  for (const auto& [index, why] : t.store->Unreadable())
    ctx.err << "warning: record " << index << " cannot be read, shown empty: " << why << "\n";
  t.table->SortAsAtStartUp(options.SortColIndexSt);
  t.rows.resize(static_cast<std::size_t>(t.table->RowCount()));
  for (int r = 0; r < t.table->RowCount(); ++r) t.rows[static_cast<std::size_t>(r)] = r;
  return t;
}

// The nine columns by their record field names, and the log.
TStatFields ParseFields(const std::string& list) {
  TStatFields fields;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    const auto* found = std::find_if(std::begin(kStatItemFieldNames), std::end(kStatItemFieldNames),
                                     [&](const char* n) { return SameTextLatin(n, name); });
    if (found == std::end(kStatItemFieldNames)) {
      std::string names;
      for (const char* n : kStatItemFieldNames) names += std::string(names.empty() ? "" : ",") + n;
      throw CliError("unknown field '" + name + "' (fields: " + names + ")");
    }
    const auto index = found - std::begin(kStatItemFieldNames);
    if (index < kStatColumns)
      fields.Columns[static_cast<std::size_t>(index)] = true;
    else
      fields.Log = true;
  }
  return fields;
}

int Export(Args& args, Context& ctx) {
  const auto txt = args.TakeOption("txt");
  const auto xlsx = args.TakeOption("xlsx");
  const auto fieldList = args.TakeOption("fields");
  const bool log = args.TakeFlag("log");
  const bool force = args.TakeFlag("force");
  args.ExpectEnd();
  if (txt.has_value() == xlsx.has_value()) throw CliError("give one of --txt FILE and --xlsx FILE");
  if (xlsx && !StatWorkbookExport()) HandOverTo(kExchangeProgram, ctx);
  const std::filesystem::path file = txt ? *txt : *xlsx;
  if (file.empty()) throw CliError("the export needs a file name");
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (std::filesystem::is_directory(status)) throw CliError(file.string() + " is a folder");
  if (std::filesystem::exists(status) && !force)
    throw CliError(file.string() + " exists; --force replaces it");

  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  // Not even --force replaces one of the suite's kept files by an export.
  if (std::filesystem::exists(status))
    for (const std::string& kept :
         {StatisticStorePath(options, SuiteFolder()), SuiteFile(kOptionsFileName),
          SuiteFile(kKeeperFileName), SuiteFile(kStatisticSpoolName)})
      if (std::filesystem::equivalent(file, kept, ec))
        throw CliError(file.string() + " is the suite's own " + kept + ", never replaced");
  if (std::filesystem::exists(status) &&
      std::filesystem::equivalent(
          file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path(),
          StatisticVolumeFolder(StatisticStorePath(options, SuiteFolder())), ec))
    throw CliError(file.string() + " is a volume of the statistics store, never replaced");
  // The viewer's choices unless the command line makes its own.
  TStatFields fields;
  if (fieldList) {
    fields = ParseFields(*fieldList);
  } else {
    fields.Columns = {options.PrintFIO,        options.PrintOtherInf,   options.PrintTestName,
                      options.PrintDateOfTest, options.PrintTimeOfTest, options.PrintBonusSys,
                      options.PrintMark,       options.PrintInterrupt,  options.PrintHostName};
    fields.Log = options.PrintLogOfTest;
  }
  fields.Log = fields.Log || log;
  if (xlsx && log) ctx.err << "note: a spreadsheet holds no logs; --log is left out\n";

  LoadedTable t = LoadTable(ctx, options);
  if (!t.table) throw CliError("there is no statistics store yet: nothing to export");
  const auto captions = StatColumnCaptions(options.LogoAdditionField);
  std::string error;
  const bool written = txt ? ExportStatText(file, *t.table, t.rows, fields, captions, error)
                           : StatWorkbookExport()(file, *t.table, t.rows, fields, captions, error);
  if (!written) throw CliError(file.string() + ": could not be written: " + error);
  ctx.out << "exported " << t.rows.size() << " record(s) to " << file.string() << "\n";
  return 0;
}

int Summary(Args& args, Context& ctx) {
  const auto test = args.TakeOption("test");
  const bool asJson = args.TakeFlag("json");
  args.ExpectEnd();
  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  LoadedTable t = LoadTable(ctx, options);
  std::optional<std::string> title;
  if (test) title = Utf8ToCp1251(*test);
  const TStatSummary s = t.table ? Summarize(*t.table, t.rows, title) : TStatSummary{};
  if (asJson) {
    nlohmann::ordered_json j;
    j["Attempts"] = s.Attempts;
    j["Interrupted"] = s.Interrupted;
    j["Scored"] = s.Scored;
    j["MeanShare"] = s.MeanShare;
    j["MedianShare"] = s.MedianShare;
    j["Histogram"] = s.Histogram;
    ctx.out << j.dump(2) << "\n";
    return 0;
  }
  char shares[64];
  std::snprintf(shares, sizeof shares, "%.3f\nmedian share: %.3f\n", s.MeanShare, s.MedianShare);
  ctx.out << "attempts: " << s.Attempts << "\ninterrupted: " << s.Interrupted
          << "\nscored: " << s.Scored << "\nmean share: " << shares << "histogram:";
  for (int n : s.Histogram) ctx.out << " " << n;
  ctx.out << "\n";
  return 0;
}

int Stat(Args& args, Context& ctx) {
  TakeHome(args);
  const std::string action =
      args.TakePositional("action (list, show, delete, clear, export, summary, print)");
  if (action == "list") return List(args, ctx);
  if (action == "show") return Show(args, ctx);
  if (action == "delete") return Delete(args, ctx);
  if (action == "clear") return Clear(args, ctx);
  if (action == "export") return Export(args, ctx);
  if (action == "summary") return Summary(args, ctx);
  if (action == "print") {
    if (!StatPrintCommand())
      throw CliError("stat print needs orvnet-qt, built with the Qt programs");
    return StatPrintCommand()(args, ctx);
  }
  throw CliError("unknown stat action '" + action + "'");
}

const Registrar registrar(
    "stat",
    "stat list [--json] | show INDEX [--json] | delete INDEX... | clear [--home DIR]\n"
    "  stat export --txt|--xlsx FILE [--fields F,...] [--log] [--force] [--home DIR]\n"
    "  (export: the rows in the viewer's start-up order; --force replaces an existing file)\n"
    "  (F: "
    "FIO,OtherInf,TestName,DateOfTest,TimeOfTest,BonusSys,Mark,Interrupt,HostName,LogOfTest)\n"
    "  (without --fields, the viewer's Print options)\n"
    "  stat summary [--test TITLE] [--json] [--home DIR]\n"
    "  stat print --pdf FILE [--table|--list] [--fields F,...] [--force] [--home DIR]\n"
    "  (print: the viewer's table or list as PDF, in its start-up order)",
    Stat);

}  // namespace

TStatFields ParseStatFields(const std::string& list) {
  return ParseFields(list);
}

}  // namespace orv::cli
