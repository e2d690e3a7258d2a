// orvnet test list [--json] [--home DIR]
//
// The tests of the test folder as the Editor lists them: title, file, number
// of questions, size and icon (0 opens without a password, 1 locked, 2 its
// password is remembered), sorted by the Editor's stored sort order.

#include <nlohmann/json.hpp>

#include "editing/TestList.h"
#include "model/Cp1251.h"
#include "model/TestUnit.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/TestListCommand.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/PassKeeperUnit.h"

namespace orv::cli {

int TestListCommand(Args& args, Context& ctx) {
  TakeHome(args);
  const bool asJson = args.TakeFlag("json");
  args.ExpectEnd();
  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  // Read-only: listing never writes the keeper.
  TPassesKeeper keeper(SuiteFile(kKeeperFileName), TPassesKeeper::ReadOnly,
                       SuiteFile(kOptionsFileName));
  TZipTest test;
  test.ShowDisabled = true;
  test.SetTempBase(options.TmpDir);
  TEditorTestList list(options, keeper, test);
  list.Fill();
  if (asJson) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const TListItemInfo& item : list.Items())
      out.push_back({{"Caption", Cp1251ToUtf8(item.Caption)},
                     {"TestFileName", item.TestFileName},
                     {"TestQuestCount", item.TestQuestCount},
                     {"FileSize", item.FileSize},
                     {"Icon", item.Icon}});
    ctx.out << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
  }
  for (const TListItemInfo& item : list.Items())
    ctx.out << static_cast<int>(item.Icon) << "\t" << item.TestQuestCount << "\t" << item.FileSize
            << "\t" << Cp1251ToUtf8(item.Caption) << "\t" << item.TestFileName << "\n";
  return 0;
}

}  // namespace orv::cli
