#pragma once
// Lines for an output that may stop taking them (a pipe nobody reads, a
// paused terminal): they wait in a bounded buffer and leave as the output
// becomes writable, so the program never blocks on what it prints. When the
// buffer is full a new line is dropped and counted; once the buffer has
// drained, a line says how many were dropped. A regular file or a device
// that never blocks is written at once.

#include <QSocketNotifier>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orv::cli {

class TLineOutput {
 public:
  // `fd` is written; `limit` is the most bytes that may wait. The event loop
  // (a QCoreApplication) must exist for the lines to leave while it runs.
  TLineOutput(int fd, std::size_t limit);
  // Restores the descriptor's blocking mode; what still waits is lost.
  ~TLineOutput();
  TLineOutput(const TLineOutput&) = delete;
  TLineOutput& operator=(const TLineOutput&) = delete;

  // One line, given without its line break. A line to `keep` (the program
  // starting or stopping) is never dropped: it may take the buffer past its
  // limit.
  void Line(const std::string& text, bool keep = false);
  // Waits at most `millis` for what is buffered to leave (at the end of the
  // program); whatever is left then is dropped.
  void Drain(int millis);

  // Bytes waiting.
  std::size_t Waiting() const { return buffer_.size() - sent_; }

 private:
  void Flush();
  void Append(const std::string& text);

  int fd_;
  std::size_t limit_;
  bool direct_ = true;
  bool broken_ = false;  // the reader is gone: nothing more is written
  int savedFlags_ = -1;
  std::string buffer_;
  std::size_t sent_ = 0;       // bytes of buffer_ already written
  std::uint64_t dropped_ = 0;  // since the last report
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace orv::cli
