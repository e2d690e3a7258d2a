/*
 * Runs the engine's waits by pumping the Qt event queue from inside the waiting caller.
 */
#include "session/widgets/QtEventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace orv {

void TQtEventLoop::RunUntil(const std::function<bool()>& done) {
  // Sleeps until an event arrives, then checks the condition again.
  while (!done() && !QCoreApplication::closingDown())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TQtEventLoop::ProcessPending() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace orv
