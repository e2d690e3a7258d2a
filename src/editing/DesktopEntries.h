#pragma once
// The suite on the user's desktop without installing it: the programs' menu
// entries, the type of the test files (opened with Kestrel) and the icons,
// written under the user's data folder the way an installed suite has them
// under /usr/share, each entry starting its program where it is found (beside
// the caller, in the build tree, on the PATH). The files are the installed
// ones (the sources' desktop/share folder, compiled in); only the entries'
// program lines differ. Which program opens the test files comes from
// Kestrel's entry; no default is set behind the user's back.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct TEmbeddedFile {
  std::string_view Name;  // relative to the desktop/share folder of the sources
  std::string_view Bytes;
};
// The files of desktop/share as compiled in.
std::span<const TEmbeddedFile> DesktopFiles();

// The user's data folder with a trailing separator: $XDG_DATA_HOME when it is
// an absolute path, else ~/.local/share/.
std::string UserDataFolder();

// One argument of an entry's Exec line: double-quoted (as desktop
// files require) when it holds a reserved character, '%' doubled, and
// escaped for the entry's string value. Empty when the argument cannot be
// written there (a control character, or text that is not UTF-8).
std::string DesktopExecArgument(std::string_view argument);

// Program `name`'s entry from its template: Exec and TryExec name `path`,
// the Exec line's arguments (Kestrel's "%f") kept. Empty when the path cannot
// be written into an entry.
std::string DesktopEntryFor(std::string_view templateText, std::string_view path);

struct TDesktopEntriesReport {
  std::vector<std::string> Written;   // full paths of the files written
  std::vector<std::string> LeftOut;   // programs not found: their entries not written
  std::vector<std::string> Warnings;  // database updates that failed (Windows-1251)
  std::string Error;                  // why writing stopped (Windows-1251)
};

// Writes the entries of the programs found from `programFolder` (as
// FindSuiteProgram looks for them), the MIME package and the icons under
// `dataFolder` (UserDataFolder() when empty), each file replaced atomically;
// an entry written before for a program not found now is removed. Then
// refreshes the MIME and desktop databases there (update-mime-database,
// update-desktop-database) when those tools are installed: a failed refresh is
// a warning only. False when a file could not be written; the files written
// before it stay.
bool WriteUserDesktopEntries(std::string_view programFolder, TDesktopEntriesReport& report,
                             std::string_view dataFolder = {});

// The same under UserDataFolder(), the outcome as one text for a message
// (Windows-1251): false with the reason when a file could not be written;
// true with an empty text, or with the warnings when only a refresh failed.
bool WriteUserDesktopEntries(std::string_view programFolder, std::string& error);

}  // namespace orv
