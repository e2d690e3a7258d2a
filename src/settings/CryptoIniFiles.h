#pragma once
// An INI text kept as one encrypted entry of an archive ("_opts.tmp" + N in
// an archive of the suite's container, password fixed, entries stored). The
// text is brought into memory by Load, read and changed there, and put back
// by Save: no plain copy of it is ever written to disk, since it holds the
// administrator password.
//
// Save takes an exclusive lock on the archive (a lock file beside it) and
// rewrites the archive atomically from the entries it holds at that moment,
// so programs saving different entries at once keep each other's entries.
// Readers never fail: a missing or unreadable archive or entry reads as the
// callers' defaults.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orv {

class IniText;

class TCryptoIniFiles {
 public:
  // Binds the object to the archive and entry number; touches no file.
  TCryptoIniFiles(std::string archiveFileName, int entryNumber);
  ~TCryptoIniFiles();
  TCryptoIniFiles(const TCryptoIniFiles&) = delete;
  TCryptoIniFiles& operator=(const TCryptoIniFiles&) = delete;

  // Reads the entry's text when the archive and entry can be read; otherwise
  // the text is empty and every read gives its default. An archive or entry
  // that the fixed password does not open is damaged: it is moved aside (the
  // other entries that still read are put in a new archive) and said so on
  // standard error, so the next Save never writes over it.
  void Load();

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // A value that is not a decimal integer reads as the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  // True when the stored integer is not 0; not an integer: the default.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Puts the text back as the entry when anything was written since Load.
  // Returns false when the archive could not be written (the previous archive
  // then stays as it was); nothing written means nothing to do, and true.
  bool Save();

  // Load, `change`, Save, all under the archive's exclusive lock: what
  // another program saves meanwhile is either before the Load (and kept) or
  // after the Save, never lost in between. For a program that writes only
  // some keys into the text as it stands. False when the archive could not
  // be written.
  bool Update(const std::function<void(TCryptoIniFiles&)>& change);

  const std::string& ArchiveFileName() const { return archiveFileName_; }
  const std::string& EntryName() const { return entryName_; }
  // The text as it stands (for tests and diagnostics).
  std::string Text() const;

 private:
  // Load and Save with the lock already held (`locked`) or taken here.
  void LoadText(bool locked);
  bool SaveText();

  std::string archiveFileName_;
  std::string entryName_;
  std::unique_ptr<IniText> ini_;
  bool changed_ = false;
};

// The archive's fixed password and the entry name prefix.
inline constexpr std::string_view kCryptoIniPassword = "MARBLE_LANTRN-WISP!";
inline constexpr std::string_view kCryptoIniEntryPrefix = "_opts.tmp";

}  // namespace orv
