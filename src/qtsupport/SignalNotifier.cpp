/*
 * Turns POSIX signals into a Qt signal. A handler writes the signal number as one byte into a
 * non-blocking pipe, and a socket notifier on the read end makes ReadPipe emit Received from the
 * event loop. The pipe is process-wide, so a second notifier made while one exists stays inactive.
 * The destructor restores the saved handlers and closes the pipe.
 */
#include "qtsupport/SignalNotifier.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace orv {

namespace {

int gPipe[2] = {-1, -1};

void OnSignal(int signalNumber) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  // Because the write is non-blocking, a full pipe drops the byte instead of stalling inside the
  // handler.
  const ssize_t ignored = ::write(gPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace

TSignalNotifier::TSignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), signals_(signalNumbers) {
  if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TSignalNotifier::ReadPipe);
  active_ = true;
  previous_.resize(signals_.size());
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(signals_[i], &action, &previous_[i]) != 0) active_ = false;
  }
}

TSignalNotifier::~TSignalNotifier() {
  if (!notifier_) return;
  for (std::size_t i = 0; i < signals_.size(); ++i)
    ::sigaction(signals_[i], &previous_[i], nullptr);
  notifier_.reset();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void TSignalNotifier::ReadPipe() {
  unsigned char byte = 0;
  while (::read(gPipe[0], &byte, 1) == 1) emit Received(byte);
}

}  // namespace orv
