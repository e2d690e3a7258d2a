// orvnet test pack TEST OUT [--password P | --password-stdin] [--home DIR]
// orvnet test unpack PACKAGE [--json] [OUT.ts2]
//
// The self-running package: the tester program with the test, the look and
// the settings appended, made as the editor makes it; and the fields of a
// package read back (the password shown only as "***").

#include <filesystem>
#include <nlohmann/json.hpp>

#include "editing/Package.h"
#include "editing/SuitePrograms.h"
#include "model/AtomicFile.h"
#include "model/Cp1251.h"
#include "model/UtilsUnit.h"
#include "orvnet/JsonInput.h"
#include "orvnet/PackCommand.h"
#include "orvnet/SuiteHome.h"
#include "orvnet/TestPassword.h"
#include "settings/GlobalOptionsUnit.h"
#include "settings/SuiteFolder.h"

namespace orv::cli {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Maps each package error to its message, with None mapping to empty. The return after the switch
// covers a value outside the enumerators.
const char* ErrorName(TPackageError error) {
  switch (error) {
    case TPackageError::None: return "";
    case TPackageError::NoMark: return "no package block at the end of the file (\"SE\" missing)";
    case TPackageError::BlockPastFile: return "the block length reaches past the start of the file";
    case TPackageError::FieldPastBlock: return "a field's length reaches past the end of the block";
    case TPackageError::LengthMismatch:
      return "the fields' lengths do not add up to the block length";
    case TPackageError::ReadFailed: return "the file cannot be read";
    case TPackageError::OutOfRange: return "a value of the block is outside its range";
    case TPackageError::BadTest: return "the embedded test is not a valid test";
  }
  return "";
}

}  // namespace

int PackTestCommand(Args& args, Context& ctx) {
  TakeHome(args);
  const auto given = TakePassword(args);
  const std::string file = args.TakePositional("test file");
  const std::string target = args.TakePositional("package file");
  args.ExpectEnd();
  std::error_code ec;
  RequireInputFile(file, "a test");
  // The error_code overload turns a missing or unreadable target into false instead of an
  // exception, so only an existing folder is refused here.
  if (fs::is_directory(target, ec)) throw CliError(target + ": is a folder");
  // The tester program is looked for relative to this program's own folder. An empty result means
  // it was not found, and packing stops before options or the test are read.
  const std::string templateFile = FindSuiteProgram(kTamarindProgram, OwnProgramFolder());
  if (templateFile.empty())
    throw CliError(std::string("the self-running tester ") + std::string(kTamarindProgram) +
                   " is neither beside orvnet nor in the build tree");
  TGlobalOptions options;
  LoadOptions(options, SuiteFile(kOptionsFileName));
  // The password may come out empty. An empty password is handed to MakePackage as it is, and then
  // no note is printed below.
  const std::string password = GivenOrRememberedPassword(given, file);
  std::uint8_t openError = 0;
  std::string detail;
  // MakePackage reports one of three outcomes and fills openError and detail on failure. An
  // unreadable test is reported with the same text as any other failed open.
  switch (MakePackage(templateFile, file, password, options, options.TmpDir, target, &openError,
                      &detail)) {
    case TMakePackage::Made: break;
    case TMakePackage::TestUnreadable:
      throw CliError(OpenFailureText(file, openError, password, detail));
    case TMakePackage::BuildFailed:
      throw CliError(target + ": the package could not be made (" + detail +
                     "); an existing file is left as it was");
  }
  // The message tells whether the package carries the global settings or the test's own, as
  // options.UseGlobalSettings selects.
  ctx.out << "packed " << file << " into " << target
          << (options.UseGlobalSettings ? " (with the global settings)"
                                        : " (with its own settings)")
          << "\n";
  if (!password.empty())
    ctx.err << "note: the package holds the test's password; it does not keep the right "
               "answers from a determined reader\n";
  return 0;
}

// The order is: read the block, check the embedded test, print its fields, then write OUT when one
// is given. A damaged package stops before any output.
int UnpackTestCommand(Args& args, Context& ctx) {
  const bool asJson = args.TakeFlag("json");
  const std::string file = args.TakePositional("package file");
  const auto out = args.TakeOptionalPositional();
  args.ExpectEnd();
  TPackageBlock block;
  std::string detail;
  const TPackageError error = ReadPackageFile(file, block, &detail);
  if (error != TPackageError::None)
    throw CliError(file + ": " + ErrorName(error) + " (" + detail + ")");
  // The embedded test is looked into before anything is told or written.
  if (const TPackageError bad = CheckPackageTest(block, &detail); bad != TPackageError::None)
    throw CliError(file + ": " + ErrorName(bad) + " (" + detail + "); nothing written");
  const TTestSettings& s = block.Settings;
  // Any non-empty password becomes "***" and an empty one stays empty, so both output forms tell
  // only whether a password is present.
  const std::string password = block.Password.empty() ? "" : "***";
  if (asJson) {
    json j;
    // TestSize is the byte length of the embedded test as it is held in the block.
    j["TestSize"] = block.Test.size();
    j["Comment"] = Cp1251ToUtf8(block.Comment);
    j["LogoAdditionField"] = Cp1251ToUtf8(block.Addition);
    j["BonusSystem"] = block.BonusSystem;
    j["QuestFontSize"] = block.QuestFontSize;
    j["AnswerFontSize"] = block.AnswerFontSize;
    j["BackColor"] = block.BackColor;
    j["AnimateSpeed"] = block.AnimateSpeed;
    j["ShowPreMark"] = block.ShowPreMark;
    j["Password"] = password;
    j["GlobalTimeLimit"] = s.GlobalTimeLimit;
    j["TimeLimitForAlTest"] = s.TimeLimitForAlTest;
    j["NoLimitForInput"] = s.NoLimitForInput;
    j["QuestsCount"] = s.QuestsCount;
    j["QuestsByOrder"] = s.QuestsByOrder;
    j["AnswersByOrder"] = s.AnswersByOrder;
    j["ShowRightAnswer"] = s.ShowRightAnswer;
    j["MissedCount"] = s.MissedCount;
    ctx.out << j.dump(2) << "\n";
  } else {
    // Booleans print as 1 or 0. AnimateSpeed is widened to int so it prints as a number even if it
    // is a byte-sized type that a stream would print as a character.
    ctx.out << "test size: " << block.Test.size() << "\n"
            << "comment: " << Cp1251ToUtf8(block.Comment) << "\n"
            << "LogoAdditionField: " << Cp1251ToUtf8(block.Addition) << "\n"
            << "BonusSystem: " << block.BonusSystem << "\n"
            << "QuestFontSize: " << block.QuestFontSize << "\n"
            << "AnswerFontSize: " << block.AnswerFontSize << "\n"
            << "BackColor: " << block.BackColor << "\n"
            << "AnimateSpeed: " << int{block.AnimateSpeed} << "\n"
            << "ShowPreMark: " << (block.ShowPreMark ? 1 : 0) << "\n"
            << "password: " << (password.empty() ? "(none)" : password) << "\n"
            << "GlobalTimeLimit: " << s.GlobalTimeLimit << "\n"
            << "TimeLimitForAlTest: " << (s.TimeLimitForAlTest ? 1 : 0) << "\n"
            << "NoLimitForInput: " << (s.NoLimitForInput ? 1 : 0) << "\n"
            << "QuestsCount: " << s.QuestsCount << "\n"
            << "QuestsByOrder: " << (s.QuestsByOrder ? 1 : 0) << "\n"
            << "AnswersByOrder: " << (s.AnswersByOrder ? 1 : 0) << "\n"
            << "ShowRightAnswer: " << s.ShowRightAnswer << "\n"
            << "MissedCount: " << s.MissedCount << "\n";
  }
  // The test is written only after the fields are printed. The write goes through WriteFileAtomic,
  // and the note goes to stderr, so stdout holds only the fields and stays parseable with --json.
  if (out) {
    std::error_code ec;
    if (fs::is_directory(*out, ec)) throw CliError(*out + ": is a folder");
    if (!WriteFileAtomic(*out, block.Test)) throw CliError(*out + ": cannot be written");
    ctx.err << "the embedded test written to " << *out << "\n";
  }
  return 0;
}

}  // namespace orv::cli
