// serve, load and stat print in orvnet (and orvnet-exchange): the process
// becomes orvnet-qt, found beside this program, with the same command line.

#include "orvnet/HandOver.h"
#include "orvnet/NetUsage.h"

namespace orv::cli {
namespace {

int HandOver(Args&, Context& ctx) {
  HandOverTo(kNetProgram, ctx);
}

const Registrar serve("serve", kServeUsage, HandOver);
const Registrar load("load", kLoadUsage, HandOver);
const bool statPrint = (StatPrintCommand() = HandOver, true);

}  // namespace
}  // namespace orv::cli
