// orvnet test export TEST OUT [--password P | --password-stdin] [--home DIR]
// orvnet test import SOURCE TEST [--title T] [--password P] [--report]
//                    [--allow-outside] [--force] [--home DIR]
//
// The exchange forms from the command line: a test written into the text
// form, a workbook or GIFT, and any of those (or an Aiken file, or a legacy
// workbook) read into a new test. The report says, line by line, what was
// left out and why; the exit code is 1 when nothing was written. Built into
// orvnet-exchange, with the workbook half of stat export.

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "exchange/Exchange.h"
#include "exchange/StatWorkbook.h"
#include "model/Cp1251.h"
#include "orvnet/Command.h"
#include "orvnet/ExchangeCommand.h"
#include "orvnet/JsonInput.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/TestPassword.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;
using exchange::TExchangeReport;
using exchange::TReportLine;

// Progress on standard error: on a terminal as one line redrawn, otherwise a
// line at every tenth for long work only (so that scripts' logs stay short).
class Progress {
 public:
  Progress(std::ostream& err, std::string phase, bool longWork)
      : err_(err), phase_(std::move(phase)), tty_(::isatty(2) == 1), show_(tty_ || longWork) {}
  ~Progress() {
    if (tty_ && last_ >= 0) err_ << "\n";
  }
  void operator()(int percent) {
    if (!show_ || percent == last_) return;
    if (tty_)
      err_ << "\r" << phase_ << " " << percent << "%" << std::flush;
    else if (percent / 10 != last_ / 10)
      err_ << phase_ << " " << percent << "%\n";
    last_ = percent;
  }

 private:
  std::ostream& err_;
  std::string phase_;
  bool tty_;
  bool show_;
  int last_ = -1;
};

std::string Line(const TReportLine& l) {
  std::string text;
  switch (l.Severity) {
    case TReportLine::Error: text = "error: "; break;
    case TReportLine::Warning: text = "warning: "; break;
    case TReportLine::Note: text = "note: "; break;
  }
  if (l.Line > 0) text += "line " + std::to_string(l.Line) + ": ";
  return text + Cp1251ToUtf8(l.Text);
}

const bool statWorkbook = (
    StatWorkbookExport() =
        [](const fs::path& file, const TStatTable& table, const std::vector<int>& rows,
           const TStatFields& fields, const std::array<std::string, kStatColumns>& captions,
           std::string& error) {
          return ExportStatWorkbook(file, table, rows, fields, captions, error);
        },
    true);

// Warnings and errors always (on standard error), notes with --report (then
// everything on standard output).
void Tell(const TExchangeReport& report, bool full, Context& ctx) {
  for (const TReportLine& l : report.Lines()) {
    if (full)
      ctx.out << Line(l) << "\n";
    else if (l.Severity != TReportLine::Note)
      ctx.err << Line(l) << "\n";
  }
}

bool LongFile(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return !ec && size > (std::uintmax_t{4} << 20);
}

}  // namespace

int ExportTestCommand(Args& args, Context& ctx) {
  TakeHome(args);
  const auto password = TakePassword(args);
  const std::string file = args.TakePositional("test file");
  const std::string target = args.TakePositional("target file (.txt, .xlsx or .gift)");
  args.ExpectEnd();
  std::error_code ec;
  RequireInputFile(file, "a test");
  if (fs::is_directory(target, ec)) throw CliError(target + ": is a folder");
  const std::string pass = GivenOrRememberedPassword(password, file);
  TExchangeReport report;
  bool ok = false;
  {
    Progress progress(ctx.err, "export", LongFile(file));
    ok = exchange::ExportTest(file, pass, target, report, std::ref(progress));
  }
  Tell(report, false, ctx);
  if (!ok) throw CliError(file + ": not exported");
  ctx.out << "exported " << file << " into " << target << "\n";
  return 0;
}

int ImportTestCommand(Args& args, Context& ctx) {
  TakeHome(args);
  const auto password = TakePassword(args);
  const auto title = args.TakeOption("title");
  const bool full = args.TakeFlag("report");
  const bool allowOutside = args.TakeFlag("allow-outside");
  const bool force = args.TakeFlag("force");
  const std::string source = args.TakePositional("source file");
  const std::string target = args.TakePositional("test file");
  args.ExpectEnd();
  exchange::TImportOptions options;
  options.Password = password.value_or("");
  options.AllowOutside = allowOutside;
  if (title) {
    if (title->find_first_not_of(" \t\r\n") == std::string::npos)
      throw CliError("--title: a test needs a title that is not empty");
    if (!IsCp1251Representable(*title))
      throw CliError("--title: the title has characters Windows-1251 cannot hold");
    options.Title = Utf8ToCp1251(*title);
  }
  std::error_code ec;
  if (fs::is_directory(target, ec)) throw CliError(target + ": is a folder");
  // A test holds an author's work: replacing one is asked for, never assumed.
  if (fs::exists(fs::symlink_status(target, ec)) && !force)
    throw CliError(target + ": the file exists; --force replaces it with the imported test");

  TExchangeReport report;
  bool ok = false;
  {
    Progress progress(ctx.err, "import", LongFile(source));
    options.OnProgress = [&](int percent) { progress(50 + percent / 2); };
    ok = exchange::ImportTest(source, target, options, report,
                              [&](int percent) { progress(percent / 2); });
  }
  Tell(report, full, ctx);
  if (!ok) throw CliError(source + ": not imported; " + target + " is as it was");
  ctx.out << "imported " << source << " into " << target << "\n";
  return 0;
}

}  // namespace orv::cli
