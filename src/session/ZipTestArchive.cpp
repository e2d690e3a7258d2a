/*
 * Adapts TZipTest's open and read calls to the archive interface's numeric codes, taking LastError
 * as the result.
 */
#include "session/ZipTestArchive.h"

namespace orv {

std::uint8_t TZipTestArchive::Open(const std::string& fileName, const std::string& password) {
  if (test_.Open(fileName, password)) return zeNone;
  // A failed open that left no error code still reports zeUnknown, so a failure never comes back
  // as 0.
  return test_.LastError() != zeNone ? test_.LastError() : static_cast<std::uint8_t>(zeUnknown);
}

TTestSettings TZipTestArchive::ReadSettings() {
  TTestSettings settings;
  test_.ReadSettings(settings);
  return settings;
}

std::uint8_t TZipTestArchive::ReadQuestion(std::int32_t index, TTestQuestion& question) {
  TTestQuestion q;
  test_.ReadQuestion(index, q);
  if (test_.LastError() != zeNone) return test_.LastError();
  // The caller's question is replaced only after a read that left no error.
  question = std::move(q);
  return zeNone;
}

}  // namespace orv
