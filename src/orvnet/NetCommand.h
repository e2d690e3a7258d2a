#pragma once
// What serve and load share: they run Qt's event loop on sockets, so they
// are built only when the Qt Network layer is.

#include <QCoreApplication>
#include <memory>
#include <string>

namespace orv::cli {

// A thousand sockets need more than the usual soft limit of open files.
void RaiseOpenFileLimit();

// A port number 0 to 65535; throws CliError otherwise.
int ParsePort(const std::string& text);

// The application of one command: made by the command and gone before it
// returns, so that Qt's own threads (host-name lookups) end before the
// process does.
std::unique_ptr<QCoreApplication> MakeApp();

}  // namespace orv::cli
