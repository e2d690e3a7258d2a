#include "settings/CryptoIniFiles.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "model/FileLock.h"
#include "model/IniText.h"
#include "model/ZipArchive.h"

namespace orv {

TCryptoIniFiles::TCryptoIniFiles(std::string archiveFileName, int entryNumber)
    : archiveFileName_(std::move(archiveFileName)),
      entryName_(std::string(kCryptoIniEntryPrefix) + std::to_string(entryNumber)),
      ini_(std::make_unique<IniText>()) {}

TCryptoIniFiles::~TCryptoIniFiles() = default;

namespace {

// The password is fixed, so an entry it does not open was damaged, not
// written under another password.
bool MeansDamage(ZipResult result) {
  return result == ZipResult::NotArchive || result == ZipResult::Damaged ||
         result == ZipResult::WrongPassword;
}

// How the entry reads: Ok with its text; NotFound when the archive or the
// entry is missing; IoError when the file system refused; else damage. The
// directory alone is checked on opening, so damage in another entry's bytes
// does not spoil this one.
ZipResult ReadEntry(const std::string& archive, const std::string& entryName, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::exists(archive, ec)) return ec ? ZipResult::IoError : ZipResult::NotFound;
  ZipReader reader;
  const ZipResult opened = reader.Open(archive, kOrvSignatures, ZipOpenMode::DirectoryOnly);
  if (opened != ZipResult::Ok) return opened;
  const ZipEntryInfo* entry = reader.Find(entryName);
  if (!entry) return ZipResult::NotFound;
  return reader.Extract(*entry, kCryptoIniPassword, text);
}

// Keeps a damaged options archive aside and puts the entries that still
// read in a new one, so that the damage of one entry (the options) does not
// take the others (the installation identifier) with it.
void KeepDamagedAside(const std::string& archive, const std::string& damagedEntry, bool locked) {
  FileLock lock;
  if (!locked) lock.Lock(archive, FileLock::Exclusive);
  // Another program may have saved a sound archive since it was read.
  std::string text;
  if (!MeansDamage(ReadEntry(archive, damagedEntry, text))) return;
  ZipReader old;
  std::vector<std::pair<std::string, std::string>> sound;
  if (old.Open(archive, kOrvSignatures, ZipOpenMode::DirectoryOnly) == ZipResult::Ok) {
    for (const ZipEntryInfo& entry : old.Entries()) {
      std::string bytes;
      if (entry.Name != damagedEntry &&
          old.Extract(entry, kCryptoIniPassword, bytes) == ZipResult::Ok)
        sound.emplace_back(entry.Name, std::move(bytes));
    }
  }
  const std::string comment = old.IsOpen() ? old.Comment() : std::string();
  old.Close();
  if (MoveAside(archive).empty() || sound.empty()) return;
  ZipWriter writer;
  if (writer.Begin(archive) != ZipResult::Ok) return;
  for (const auto& [name, bytes] : sound)
    if (writer.Add(name, bytes, kCryptoIniPassword, 0) != ZipResult::Ok) return;
  writer.Commit(comment);
}

}  // namespace

void TCryptoIniFiles::Load() {
  LoadText(false);
}

void TCryptoIniFiles::LoadText(bool locked) {
  ini_->Load("");
  changed_ = false;
  // Savers replace the archive by a rename, so a reader without the lock sees
  // either the old archive or the new one, never a mixture.
  std::string text;
  const ZipResult read = ReadEntry(archiveFileName_, entryName_, text);
  if (read == ZipResult::Ok) {
    ini_->Load(text);
  } else if (MeansDamage(read)) {
    // Defaults from here on, and the damaged file is never written over.
    KeepDamagedAside(archiveFileName_, entryName_, locked);
  }
}

std::string TCryptoIniFiles::ReadString(std::string_view section, std::string_view key,
                                        std::string_view def) const {
  return ini_->ReadString(section, key, def);
}

std::int32_t TCryptoIniFiles::ReadInteger(std::string_view section, std::string_view key,
                                          std::int32_t def) const {
  return ini_->ReadInteger(section, key, def);
}

bool TCryptoIniFiles::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ini_->ReadBool(section, key, def);
}

void TCryptoIniFiles::WriteString(std::string_view section, std::string_view key,
                                  std::string_view value) {
  ini_->WriteString(section, key, value);
  changed_ = true;
}

void TCryptoIniFiles::WriteInteger(std::string_view section, std::string_view key,
                                   std::int32_t value) {
  ini_->WriteInteger(section, key, value);
  changed_ = true;
}

void TCryptoIniFiles::WriteBool(std::string_view section, std::string_view key, bool value) {
  ini_->WriteBool(section, key, value);
  changed_ = true;
}

std::string TCryptoIniFiles::Text() const {
  return ini_->Text();
}

bool TCryptoIniFiles::Save() {
  if (!changed_) return true;
  FileLock lock(archiveFileName_, FileLock::Exclusive);
  return SaveText();
}

bool TCryptoIniFiles::Update(const std::function<void(TCryptoIniFiles&)>& change) {
  FileLock lock(archiveFileName_, FileLock::Exclusive);
  LoadText(true);
  change(*this);
  return !changed_ || SaveText();
}

bool TCryptoIniFiles::SaveText() {
  // The other entries as they stand now, not as they stood at Load: another
  // program may have saved its entry meanwhile.
  ZipReader current;
  std::error_code ec;
  const bool exists = std::filesystem::exists(archiveFileName_, ec);
  if (ec) return false;
  const ZipResult opened = exists ? current.Open(archiveFileName_) : ZipResult::NotFound;
  if (opened == ZipResult::IoError) return false;
  if (opened == ZipResult::NotArchive || opened == ZipResult::Damaged) {
    // Kept for inspection; the new archive takes its place.
    if (MoveAside(archiveFileName_).empty()) return false;
  }
  ZipWriter writer;
  if (writer.Begin(archiveFileName_) != ZipResult::Ok) return false;
  std::string comment;
  if (opened == ZipResult::Ok) {
    comment = current.Comment();
    for (const ZipEntryInfo& entry : current.Entries())
      if (entry.Name != entryName_ && writer.CopyRaw(current, entry) != ZipResult::Ok) return false;
  }
  if (writer.Add(entryName_, ini_->Text(), kCryptoIniPassword, 0) != ZipResult::Ok) return false;
  if (writer.Commit(comment) != ZipResult::Ok) return false;
  changed_ = false;
  return true;
}

}  // namespace orv
