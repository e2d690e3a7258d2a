// test export, test import and stat export --xlsx in orvnet (and orvnet-qt):
// the process becomes orvnet-exchange, found beside this program, with the
// same command line, so that only that program loads the workbook libraries.

#include "orvnet/ExchangeCommand.h"
#include "orvnet/HandOver.h"

namespace orv::cli {

int ExportTestCommand(Args&, Context& ctx) {
  HandOverTo(kExchangeProgram, ctx);
}

int ImportTestCommand(Args&, Context& ctx) {
  HandOverTo(kExchangeProgram, ctx);
}

}  // namespace orv::cli
