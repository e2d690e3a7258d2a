#include "settings/CryptoIniFiles.h"

#include <filesystem>
#include <system_error>

#include "model/IniText.h"
#include "model/ZipArchive.h"
#include "model/FileLock.h"

namespace orv {

TCryptoIniFiles::TCryptoIniFiles(std::string archiveFileName, int entryNumber)
    : archiveFileName_(std::move(archiveFileName)),
      entryName_(std::string(kCryptoIniEntryPrefix) + std::to_string(entryNumber)),
      ini_(std::make_unique<IniText>()) {}

TCryptoIniFiles::~TCryptoIniFiles() = default;

void TCryptoIniFiles::Load() {
  ini_->Load("");
  changed_ = false;
  // Savers replace the archive by a rename, so a reader without the lock sees
  // either the old archive or the new one, never a mixture.
  ZipReader reader;
  if (reader.Open(archiveFileName_) != ZipResult::Ok) return;
  const ZipEntryInfo* entry = reader.Find(entryName_);
  if (!entry) return;
  std::string text;
  if (reader.Extract(*entry, kCryptoIniPassword, text) != ZipResult::Ok) return;
  ini_->Load(text);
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

std::string TCryptoIniFiles::Text() const { return ini_->Text(); }

bool TCryptoIniFiles::Save() {
  if (!changed_) return true;
  FileLock lock(archiveFileName_, FileLock::Exclusive);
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
      if (entry.Name != entryName_ && writer.CopyRaw(current, entry) != ZipResult::Ok)
        return false;
  }
  if (writer.Add(entryName_, ini_->Text(), kCryptoIniPassword, 0) != ZipResult::Ok) return false;
  if (writer.Commit(comment) != ZipResult::Ok) return false;
  changed_ = false;
  return true;
}

}  // namespace orv
