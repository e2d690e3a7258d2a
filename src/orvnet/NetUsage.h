#pragma once
// The commands that need Qt (serve and load: sockets; stat print: painting)
// are built into a program of their own, orvnet-qt beside orvnet, so that
// every other command starts without loading Qt; orvnet hands them over to it
// (NetHandover.cpp). Their usage lines, for both programs.

#include <string>

#include "orvnet/Command.h"
#include "statistics/StatTable.h"

namespace orv::cli {

inline constexpr const char* kServeUsage =
    "serve [--port N] [--listen ADDRESS] [--home DIR] [--output-buffer BYTES] [--grace S]";
inline constexpr const char* kLoadUsage =
    "load --host H --port N --clients C [--attempts A] [--test I] [--think MS] [--timeout S] "
    "[--ramp S]";
inline constexpr const char* kStatPrintUsage =
    "stat print --pdf FILE [--table|--list] [--fields F,...] [--force] [--home DIR]";
inline constexpr const char* kNetProgram = "orvnet-qt";

// "--fields F,...": the records' field names, LogOfTest for the log (stat
// export and stat print).
TStatFields ParseStatFields(const std::string& list);

// What "stat print" runs: in orvnet the hand-over, in orvnet-qt the printing;
// unset where neither is linked (a build without Qt).
Handler& StatPrintCommand();

}  // namespace orv::cli
