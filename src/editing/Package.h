#pragma once
// The self-running test package: the tester program with a block appended to
// its end that carries the test file, the look and the settings to run it.
// The block's numbers are 32-bit, most significant byte first; the block ends
// with its own length and the mark "SE", so a reader finds it from the end.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/TestTypes.h"

namespace orv {

// The longest addition text (the login window's second field caption) the
// one-byte length holds; a longer one is cut to this many bytes.
inline constexpr std::size_t kPackageAdditionMax = 255;
// The bytes of a block besides the test, comment, addition and password.
inline constexpr std::uint32_t kPackageFixedBytes = 51;
inline constexpr std::string_view kPackageMark = "SE";

// What a package carries (texts in Windows-1251, as the test and options hold
// them).
struct TPackageBlock {
  std::string Test;      // the test file, byte for byte
  std::string Comment;   // the test's comment as stored (line breaks as "/n")
  std::string Addition;  // the option LogoAdditionField
  std::int32_t BonusSystem = 500;
  std::int32_t QuestFontSize = 14;
  std::int32_t AnswerFontSize = 12;
  std::int32_t BackColor = 0;
  std::uint8_t AnimateSpeed = 20;
  bool ShowPreMark = true;
  std::string Password;  // the test's password; empty for a test without one
  TTestSettings Settings;

  friend bool operator==(const TPackageBlock&, const TPackageBlock&) = default;
};

// Why a block was refused.
enum class TPackageError : std::uint8_t {
  None,
  NoMark,          // the file does not end with "SE" (no block: a bare tester)
  BlockPastFile,   // the block length reaches before the start of the file
  FieldPastBlock,  // a field's length reaches past the end of the block
  LengthMismatch,  // the fields do not fill the block exactly
  ReadFailed,      // the file could not be read
  OutOfRange,      // a value the model gives no meaning to (a greatest mark of 0, ...)
  BadTest,         // the embedded test is not a readable test of valid questions
};

// The Russian text of a refusal (Windows-1251).
std::string_view PackageErrorText(TPackageError error);

// The whole block as it is appended, the block length and "SE" included. An
// addition longer than kPackageAdditionMax is cut to that many bytes.
std::string EncodePackageBlock(const TPackageBlock& block);

// Finds and reads the block at the end of `fileBytes` (a whole package, or
// the block alone). Every length is checked against the block and the block
// against the bytes given; nothing outside them is read.
TPackageError DecodePackageBlock(std::string_view fileBytes, TPackageBlock& block);

// The same on a file: reads only the file's tail that the block occupies.
// `detail` says what failed for a developer (the system's error, the offsets).
// A file that is not a regular file (a FIFO, a device) is refused without
// waiting on it. The settings and the greatest mark are checked against the
// model's ranges (OutOfRange); the embedded test is not looked into (see
// CheckPackageTest).
TPackageError ReadPackageFile(const std::string& fileName, TPackageBlock& block,
                              std::string* detail = nullptr);

// Whether the embedded test is a test: an archive that opens with the
// block's password and whose every question reads and holds values of the
// model. Written for that into a private temporary folder, removed after.
// BadTest with `detail` (UTF-8) naming the first fault.
TPackageError CheckPackageTest(const TPackageBlock& block, std::string* detail = nullptr);
// The same on the test already written to `testFile`.
TPackageError CheckPackageTestFile(const std::string& testFile, const std::string& password,
                                   std::string* detail = nullptr);

// Writes a package: the template's bytes, then the block with the test file's
// bytes (block.Test is ignored; the file is read as it is now). The package is
// written beside `target` and renamed into place, so a failure leaves the old
// file (or none) and no partial one; it gets the template's run bits. A
// target that is the test or the template itself is refused. False with
// `detail` saying what failed.
bool BuildPackage(const std::string& templateFile, const std::string& testFile,
                  const TPackageBlock& block, const std::string& target, std::string* detail);

}  // namespace orv

namespace orv {

class TZipTest;
struct TGlobalOptions;

// The block's values for an open test: its comment, the look options, the
// settings in force (the global ones with UseGlobalSettings, else the test's
// own) and the password. The test to embed is a compact copy of it written
// to `copyFile` (without what earlier changes replaced); with
// UseGlobalSettings the global settings are written into the copy. The
// test's own file is never changed. Returns the file to embed (the copy);
// empty with `detail` on failure.
std::string PreparePackage(TZipTest& test, const TGlobalOptions& options,
                           const std::string& password, const std::string& copyFile,
                           TPackageBlock& block, std::string* detail);

enum class TMakePackage : std::uint8_t { Made, TestUnreadable, BuildFailed };

// The whole of making a package from a test file: opened with `password`
// (an unreadable one sets `openError` to the archive's code), prepared (the
// copy with the global settings under `workFolder`, removed afterwards) and
// built into `target`.
TMakePackage MakePackage(const std::string& templateFile, const std::string& testFile,
                         const std::string& password, const TGlobalOptions& options,
                         const std::string& workFolder, const std::string& target,
                         std::uint8_t* openError, std::string* detail);

}  // namespace orv
