#include "orvnet/LineOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace orv::cli {

TLineOutput::TLineOutput(int fd, std::size_t limit) : fd_(fd), limit_(limit) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    broken_ = true;
    return;
  }
  // Pipes, sockets and terminals can stop taking bytes; files and devices
  // such as /dev/null cannot, and epoll does not watch them.
  const bool canBlock = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(fd_) == 1;
  if (!canBlock) return;
  savedFlags_ = ::fcntl(fd_, F_GETFL);
  if (savedFlags_ < 0 || ::fcntl(fd_, F_SETFL, savedFlags_ | O_NONBLOCK) != 0) {
    savedFlags_ = -1;
    return;  // written at once, as a file is
  }
  direct_ = false;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
  notifier_->setEnabled(false);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Flush(); });
}

TLineOutput::~TLineOutput() {
  notifier_.reset();
  if (savedFlags_ >= 0) ::fcntl(fd_, F_SETFL, savedFlags_);
}

void TLineOutput::Line(const std::string& text, bool keep) {
  if (broken_) return;
  if (!direct_ && !keep && Waiting() + text.size() + 1 > limit_) {
    ++dropped_;
    if (Waiting() == 0) Flush();  // a line longer than the whole buffer: say so now
    return;
  }
  Append(text + "\n");
  Flush();
}

void TLineOutput::Append(const std::string& text) {
  if (sent_ > 0 && sent_ == buffer_.size()) {
    buffer_.clear();
    sent_ = 0;
  }
  buffer_ += text;
}

void TLineOutput::Flush() {
  while (!broken_) {
    while (sent_ < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + sent_, buffer_.size() - sent_);
      if (n > 0) {
        sent_ += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (notifier_) notifier_->setEnabled(true);
        // Keep the buffer from growing by what has left.
        if (sent_ > limit_ / 2) {
          buffer_.erase(0, sent_);
          sent_ = 0;
        }
        return;
      }
      broken_ = true;  // the reader went away, or the output failed
      buffer_.clear();
      sent_ = 0;
      if (notifier_) notifier_->setEnabled(false);
      return;
    }
    buffer_.clear();
    sent_ = 0;
    if (dropped_ == 0) break;
    // Drained after lines were dropped: say so, once.
    buffer_ = std::to_string(dropped_) + " lines dropped: the output was not read fast enough\n";
    dropped_ = 0;
  }
  if (notifier_) notifier_->setEnabled(false);
}

void TLineOutput::Drain(int millis) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(millis);
  Flush();
  while (!broken_ && Waiting() > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    Flush();
  }
}

}  // namespace orv::cli
