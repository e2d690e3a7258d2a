#pragma once
// The outcome of an operation on a kept file: the suite's code, which selects
// the text a user reads (ZipErrorText and the like), and a developer's detail
// (the entry, the offset, the system error) for logs and `orvnet` messages.
// The detail never replaces the user's text; it only follows it.

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace orv {

template <typename Code>
class TErrorValue {
 public:
  Code code() const { return code_; }
  const std::string& detail() const { return detail_; }
  bool ok() const { return code_ == Code{}; }

  void Clear() {
    code_ = Code{};
    detail_.clear();
  }
  void Set(Code code, std::string detail = {}) {
    code_ = code;
    detail_ = std::move(detail);
  }
  // The first failure of an operation wins: later ones add nothing.
  void SetIfClear(Code code, std::string detail = {}) {
    if (ok()) Set(code, std::move(detail));
  }
  // Keeps the code, adds a detail when none was given yet.
  void AddDetail(std::string detail) {
    if (detail_.empty()) detail_ = std::move(detail);
  }

 private:
  Code code_{};
  std::string detail_;
};

// "what: strerror(errno)" for the detail of a failed system call.
inline std::string SystemDetail(const std::string& what, int error = errno) {
  return what + ": " + std::strerror(error);
}

}  // namespace orv
