#pragma once
// "orvnet test export" and "orvnet test import": dispatched by the "test"
// command group (cmd_test.cpp), implemented in cmd_exchange.cpp.
//
// The commands that read or write workbooks (these two, and stat export
// --xlsx) are built into a program of their own, orvnet-exchange beside
// orvnet, so that every other command starts without loading the workbook
// libraries (and the crypto library under them); orvnet and orvnet-qt hand
// them over to it (ExchangeHandover.cpp).

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "orvnet/Command.h"
#include "statistics/StatTable.h"

namespace orv::cli {

inline constexpr const char* kExchangeProgram = "orvnet-exchange";

// What "stat export --xlsx" writes its workbook with: set in orvnet-exchange;
// unset in the other programs, which hand the command over before it starts.
using StatWorkbookWriter =
    std::function<bool(const std::filesystem::path& file, const TStatTable& table,
                       const std::vector<int>& rows, const TStatFields& fields,
                       const std::array<std::string, kStatColumns>& captions, std::string& error)>;
StatWorkbookWriter& StatWorkbookExport();

// The arguments after "test export" / "test import".
int ExportTestCommand(Args& args, Context& ctx);
int ImportTestCommand(Args& args, Context& ctx);
inline constexpr const char* kExchangeUsage =
    "  test export TEST OUT.txt|OUT.xlsx|OUT.gift [PASSWORD] [--home DIR]   (attachments go "
    "into OUT.files)\n"
    "  test import SOURCE TEST.ts2 [--title T] [--password P] [--report] [--allow-outside] "
    "[--force] [--home DIR]\n"
    "      (SOURCE: the text form, .xlsx, .xls, GIFT or Aiken, told by its content)";

}  // namespace orv::cli
