/*
 * Writes the suite's compiled-in desktop files under the user's data folder and then refreshes the
 * desktop databases there. WriteUserDesktopEntries first writes every file outside applications/,
 * such as the MIME package and icons. For each .desktop template it then looks up the first word
 * of the Exec line with FindSuiteProgram and rewrites Exec and TryExec through DesktopEntryFor,
 * which accepts the path only when IsEntryText does and quotes it with DesktopExecArgument. Last,
 * RunTool starts the two database tools through posix_spawnp, and their failures become warnings
 * rather than errors.
 */
#include "editing/DesktopEntries.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "editing/SuitePrograms.h"
#include "model/AtomicFile.h"
#include "model/Cp1251.h"

// Passed to posix_spawnp so that each tool runs with this process's environment.
extern char** environ;

namespace orv {

namespace fs = std::filesystem;
using namespace literals;

namespace {

constexpr std::string_view kEntriesFolder = "applications/";
constexpr std::string_view kEntrySuffix = ".desktop";

constexpr std::string_view kCannotMakeFolder = "Не удалось создать папку"_w;
constexpr std::string_view kCannotWrite = "Не удалось записать файл"_w;
constexpr std::string_view kToolFailed = "Не удалось обновить сведения рабочего стола:"_w;
constexpr std::string_view kToolExit = "код завершения"_w;
constexpr std::string_view kNoDataFolder =
    "Не найдена папка данных пользователя (HOME не задан)."_w;

// substr clamps its length to the text, so a prefix longer than the text compares unequal instead
// of throwing.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Well-formed UTF-8 without control characters (an entry's values are
// UTF-8 text on one line).
bool IsEntryText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    int more = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      min = 0x10000;
    } else {
      return false;
    }
    // Rejects a sequence whose continuation bytes would run past the end; e.g. a lone "\xC3" at
    // i=0 with more=1 gives 1 >= 1.
    if (i + more >= text.size()) return false;
    // Keeps only the lead byte's payload bits: more=1 masks with 0x1F, more=2 with 0x0F, more=3
    // with 0x07.
    std::uint32_t code = c & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below min 0x80), values beyond U+10FFFF and
    // UTF-16 surrogates.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

// A value of type string: the backslash is the one character to escape in
// text that holds no control characters.
std::string EscapeString(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The program an entry's Exec line starts: its first word.
std::string_view ExecProgram(std::string_view entry) {
  std::size_t at = 0;
  while (at < entry.size()) {
    std::size_t end = entry.find('\n', at);
    if (end == std::string_view::npos) end = entry.size();
    const std::string_view line = entry.substr(at, end - at);
    if (StartsWith(line, "Exec=")) {
      const std::string_view value = line.substr(5);
      // Ends at the first space, or takes the whole value when there is none; an empty view when
      // no line starts with "Exec=".
      return value.substr(0, value.find(' '));
    }
    at = end + 1;
  }
  return {};
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string PathText(const fs::path& path) {
  return "\"" + Utf8ToCp1251(path.string()) + "\"";
}

// Runs `program` with `argument` and without a shell, its output discarded.
// False with a reason in `why` when it ran and failed; a tool that is not
// installed is not run, and that is no failure.
bool RunTool(const char* program, const std::string& argument, std::string& why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string name(program), arg(argument);
  char* argv[] = {name.data(), arg.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH, so ENOENT just below means the tool is not installed.
  const int rc = ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == ENOENT) return true;
  if (rc != 0) {
    why = std::string(kToolFailed) + " " + program + ": " +
          Utf8ToCp1251(std::error_code(rc, std::generic_category()).message());
    return false;
  }
  int status = 0;
  pid_t done;
  // Retries waitpid while a signal interrupts it, so the child's real status is read.
  do {
    done = ::waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  // Succeeds only on a normal exit with status 0; a child killed by a signal gets a reason without
  // an exit code.
  if (done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  why = std::string(kToolFailed) + " " + program;
  if (done == pid && WIFEXITED(status))
    why += ", " + std::string(kToolExit) + " " + std::to_string(WEXITSTATUS(status));
  why += ".";
  return false;
}

}  // namespace

std::string UserDataFolder() {
  // The XDG rules ignore a relative XDG_DATA_HOME.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return WithSlash(xdg);
  const char* home = std::getenv("HOME");
  // An empty result makes WriteUserDesktopEntries stop with kNoDataFolder.
  if (!home || home[0] == '\0') return {};
  return WithSlash(home) + ".local/share/";
}

std::string DesktopExecArgument(std::string_view argument) {
  if (argument.empty() || !IsEntryText(argument)) return {};
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  // E.g. "/opt/my app/x" holds a space and becomes "\"/opt/my app/x\"", while "/usr/bin/x" stays
  // bare.
  const bool quote = argument.find_first_of(kReserved) != std::string_view::npos;
  std::string quoted;
  if (quote) quoted += '"';
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    // E.g. "50%" becomes "50%%", whether or not the argument is quoted.
    if (c == '%') quoted += '%';  // not a field code
    quoted += c;
  }
  if (quote) quoted += '"';
  // The string value's escape comes on top of the quoting: a backslash in a
  // quoted argument is written four times.
  return EscapeString(quoted);
}

std::string DesktopEntryFor(std::string_view templateText, std::string_view path) {
  const std::string program = DesktopExecArgument(path);
  if (program.empty()) return {};
  std::string out;
  std::size_t at = 0;
  while (at < templateText.size()) {
    std::size_t end = templateText.find('\n', at);
    // Remembers whether the template's last line ends with a newline, so the output ends the same
    // way.
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = templateText.size();
    const std::string_view line = templateText.substr(at, end - at);
    if (StartsWith(line, "Exec=")) {
      const std::string_view value = line.substr(5);
      const std::size_t space = value.find(' ');
      out += "Exec=" + program;
      // Keeps everything from the first space on, e.g. "Exec=prog %f" becomes "Exec=" plus the
      // quoted path plus " %f".
      if (space != std::string_view::npos) out += value.substr(space);
    } else if (StartsWith(line, "TryExec=")) {
      // TryExec is a single path and not an Exec argument, so it gets only the string escape and
      // no quoting.
      out += "TryExec=" + EscapeString(path);
    } else {
      out += line;
    }
    if (!lastLine) out += '\n';
    at = end + 1;
  }
  return out;
}

bool WriteUserDesktopEntries(std::string_view programFolder, TDesktopEntriesReport& report,
                             std::string_view dataFolder) {
  // Cleared so the caller sees only this run's files, omissions and warnings.
  report = {};
  const std::string data =
      dataFolder.empty() ? UserDataFolder() : WithSlash(std::string(dataFolder));
  if (data.empty()) {
    report.Error = std::string(kNoDataFolder);
    return false;
  }
  const auto write = [&](const fs::path& target, std::string_view bytes) {
    std::error_code ec;
    // An existing folder is no error here; only a folder that cannot be made stops the writing.
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      report.Error = std::string(kCannotMakeFolder) + " " + PathText(target.parent_path()) + ": " +
                     Utf8ToCp1251(ec.message());
      return false;
    }
    if (!WriteFileAtomic(target, bytes)) {
      report.Error = std::string(kCannotWrite) + " " + PathText(target) + ".";
      return false;
    }
    report.Written.push_back(target.string());
    return true;
  };
  // The type and the icons first: an entry never names an icon or a type
  // that is not there yet.
  for (const TEmbeddedFile& file : DesktopFiles()) {
    // Files under applications/ are skipped here even when they are not entries; the second loop
    // takes only the .desktop ones.
    if (StartsWith(file.Name, kEntriesFolder)) continue;
    if (!write(fs::path(data) / file.Name, file.Bytes)) return false;
  }
  for (const TEmbeddedFile& file : DesktopFiles()) {
    if (!StartsWith(file.Name, kEntriesFolder) || !EndsWith(file.Name, kEntrySuffix)) continue;
    const std::string_view program = ExecProgram(file.Bytes);
    const std::string path = FindSuiteProgram(program, programFolder);
    // Empty both when the program is not found and when its path has a control character or is not
    // UTF-8.
    const std::string entry = path.empty() ? std::string() : DesktopEntryFor(file.Bytes, path);
    if (entry.empty()) {
      // An entry written before for a program that is gone would start nothing.
      report.LeftOut.emplace_back(program);
      std::error_code ec;
      // A failed or needless removal is ignored: an entry that was never written is the expected
      // case.
      fs::remove(fs::path(data) / file.Name, ec);
      continue;
    }
    if (!write(fs::path(data) / file.Name, entry)) return false;
  }
  std::string why;
  // `why` is reused, and each failing RunTool overwrites it before it is pushed.
  if (!RunTool("update-mime-database", data + "mime", why)) report.Warnings.push_back(why);
  std::error_code ec;
  // The desktop database is refreshed only when the entries folder exists, e.g. not when every
  // program was left out and no entry was ever written.
  if (fs::is_directory(data + std::string(kEntriesFolder), ec) &&
      !RunTool("update-desktop-database", data + std::string(kEntriesFolder), why))
    report.Warnings.push_back(why);
  // True even when programs were left out or a refresh failed; those show only in the report.
  return true;
}

bool WriteUserDesktopEntries(std::string_view programFolder, std::string& error) {
  TDesktopEntriesReport report;
  const bool ok = WriteUserDesktopEntries(programFolder, report);
  // Joins the error and warnings with CRLF, e.g. no error and two warnings give "w1\r\nw2".
  error = report.Error;
  for (const std::string& warning : report.Warnings) {
    if (!error.empty()) error += "\r\n";
    error += warning;
  }
  return ok;
}

}  // namespace orv
