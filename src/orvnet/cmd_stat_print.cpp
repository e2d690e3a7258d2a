// orvnet stat print --pdf FILE [--table|--list] [--fields F,...] [--force]:
// the viewer's printed layouts written to a PDF file without a window, in the
// order the viewer opens its list. Runs in orvnet-qt; without a display it
// paints on Qt's offscreen platform.

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>

#include "model/Cp1251.h"
#include "orvnet/Command.h"
#include "orvnet/NetUsage.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"
#include "statistic/StatPrint.h"
#include "statistics/StatItem.h"
#include "statistics/StatSpool.h"
#include "statistics/StatTable.h"
#include "statistics/StatisticUnit.h"

namespace orv::cli {
namespace {

// Used when --fields is not given: the nine column switches saved with the options go in this
// fixed order, from the name to the host name, and the log switch is kept apart from the columns.
TStatFields FieldsOfOptions(const TGlobalOptions& o) {
  TStatFields f;
  f.Columns = {o.PrintFIO,        o.PrintOtherInf,   o.PrintTestName,
               o.PrintDateOfTest, o.PrintTimeOfTest, o.PrintBonusSys,
               o.PrintMark,       o.PrintInterrupt,  o.PrintHostName};
  f.Log = o.PrintLogOfTest;
  return f;
}

// All options are taken before ExpectEnd, so any leftover argument is reported; the target file is
// checked before the store is opened, and the Qt application is made only after the rows are
// loaded and sorted, so a bad store fails without starting Qt.
int Print(Args& args, Context& ctx) {
  const auto pdf = args.TakeOption("pdf");
  const bool table = args.TakeFlag("table");
  const bool list = args.TakeFlag("list");
  const auto fieldList = args.TakeOption("fields");
  const bool force = args.TakeFlag("force");
  args.ExpectEnd();
  if (!pdf || pdf->empty()) throw CliError("stat print needs --pdf FILE");
  if (table && list) throw CliError("--table and --list exclude each other");
  // With an error code the filesystem calls return false instead of throwing, so a path that
  // cannot be examined counts as absent.
  std::error_code ec;
  if (std::filesystem::exists(*pdf, ec) && !force)
    throw CliError(*pdf + " exists (--force replaces it)");
  if (std::filesystem::is_directory(*pdf, ec)) throw CliError(*pdf + " is a folder");

  TGlobalOptions options;
  const std::string optionsFile = SuiteFile(kOptionsFileName);
  // The options decide the store's path, the default layout, the sort column and the column
  // captions.
  LoadOptions(options, optionsFile);
  // Not even --force replaces one of the suite's kept files by a printout.
  if (std::filesystem::exists(*pdf, ec))
    for (const std::string& kept : {StatisticStorePath(options, SuiteFolder()), optionsFile,
                                    SuiteFile(kKeeperFileName), SuiteFile(kStatisticSpoolName)})
      if (std::filesystem::equivalent(*pdf, kept, ec))
        throw CliError(*pdf + " is the suite's own " + kept + ", never replaced");
  // --table wins, --list forces the list, and with neither the saved default decides; for example
  // no flag and PrintTableDefault set gives a table.
  const bool asTable = table || (!list && options.PrintTableDefault);
  // A --fields list replaces the saved choice as a whole.
  TStatFields fields = fieldList ? ParseStatFields(*fieldList) : FieldsOfOptions(options);
  if (asTable) fields.Log = false;  // the table has no place for the log

  const std::string path = StatisticStorePath(options, SuiteFolder());
  // Checked first so a missing store gets its own message instead of a read failure.
  if (!std::filesystem::exists(path, ec)) throw CliError(path + ": there is no statistics store");
  TStatistic store(path);
  store.ProgID = ReadProgID(optionsFile);
  TStatTable rows(store);
  if (!rows.Load()) throw CliError(path + ": the store cannot be read: " + rows.LastError());
  // Sorted by the column saved in the options, as the viewer sorts on start.
  rows.SortAsAtStartUp(options.SortColIndexSt);

  // The offscreen platform is chosen only when no display and no platform of the user's own is
  // set; it must be set before the application is made, since Qt picks its platform then.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QGuiApplication keeps argc by reference, so both stay alive past app; argv holds one writable
  // name and ends in a null pointer.
  int argc = 1;
  char name[] = "orvnet-qt";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  // The rows are already sorted, so the order is simply 0 to RowCount-1; an empty store gives an
  // empty order and a printout of zero records.
  std::vector<int> order(static_cast<std::size_t>(rows.RowCount()));
  for (int r = 0; r < rows.RowCount(); ++r) order[static_cast<std::size_t>(r)] = r;
  const TStatPrintJob job =
      MakeStatPrintJob(rows, order, fields, StatColumnCaptions(options.LogoAdditionField));
  QString error;
  if (PrintStatPdf(QString::fromStdString(*pdf), asTable, job, error) != TStatPrintResult::Printed)
    throw CliError("could not write " + *pdf + ": " + error.toUtf8().toStdString());
  ctx.out << "printed " << rows.RowCount() << " record(s) as a " << (asTable ? "table" : "list")
          << " to " << *pdf << "\n";
  return 0;
}

// Runs before main: Print is put into the slot StatPrintCommand returns, and the comma expression
// yields true only so the assignment can initialize a constant.
const bool registered = (StatPrintCommand() = Print, true);

}  // namespace
}  // namespace orv::cli
