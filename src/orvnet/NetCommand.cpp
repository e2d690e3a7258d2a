#include "orvnet/NetCommand.h"

#include <sys/resource.h>

#include "net/qt/QtEpollDispatcher.h"
#include "orvnet/Command.h"

namespace orv::cli {

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int ParsePort(const std::string& text) {
  try {
    std::size_t used = 0;
    const int port = std::stoi(text, &used);
    if (used == text.size() && port >= 0 && port <= 65535) return port;
  } catch (const std::exception&) {
  }
  throw CliError("not a port number (0 to 65535): " + text);
}

std::unique_ptr<QCoreApplication> MakeApp() {
  // The loop waits on epoll: Qt's own dispatchers poll() every connection on
  // each turn (and GLib's walks the list of all notifiers whenever one is
  // switched on or off), which with a thousand connections costs more than
  // the packets themselves.
  QCoreApplication::setEventDispatcher(new TEpollDispatcher);
  static int argc = 1;
  static char name[] = "orvnet";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace orv::cli
