// The archive container and the test archive on arbitrary bytes: opening and
// reading every question (attachments extracted) must never crash, read out
// of bounds, allocate beyond what the bytes allow, or write anything outside
// the working folder.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/TestUnit.h"
#include "model/ZipArchive.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process, removed when the fuzzer exits.
struct ScratchFolder {
  fs::path path = fs::temp_directory_path() / ("orv-fuzz-archive-" + std::to_string(::getpid()));
  ScratchFolder() { fs::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& Folder() {
  static const ScratchFolder folder;
  return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // The container alone, from memory: every entry under the test password.
  orv::ZipReader reader;
  if (reader.OpenMemory(bytes) == orv::ZipResult::Ok) {
    for (const auto& e : reader.Entries()) {
      if (e.DataOffset + e.DataSize > size) std::abort();  // checked at open
      std::string out;
      if (reader.Extract(e, "PlumGarden", out) == orv::ZipResult::Ok &&
          out.size() != e.UncompressedSize)
        std::abort();
    }
  }

  // The test archive from a file, as the programs open it.
  const fs::path file = Folder() / "input.ts2";
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The same bytes read directory-only, as the statistics store reads them:
  // each local header is checked when its entry is used, and no entry's
  // data leaves its slot.
  {
    orv::ZipReader lazy;
    if (lazy.Open(file, orv::kOrvSignatures, orv::ZipOpenMode::DirectoryOnly) ==
        orv::ZipResult::Ok) {
      for (const auto& e : lazy.Entries()) {
        std::uint64_t at = 0;
        if (lazy.Locate(e, at) == orv::ZipResult::Ok &&
            (at < e.LocalHeaderOffset || at + e.DataSize > e.SlotEnd || e.SlotEnd > size))
          std::abort();
        std::string out;
        if (lazy.Extract(e, "PlumGarden", out) == orv::ZipResult::Ok &&
            out.size() != e.UncompressedSize)
          std::abort();
      }
    }
  }

  orv::TZipTest zt;
  zt.SetTempBase((Folder() / "work").string());
  zt.ShowDisabled = true;
  zt.ExtractAttaches = true;
  zt.CleanTempOnRead = true;
  if (zt.Open(file.string(), "")) {
    for (int i = 0; i < zt.QuestCount() && i < 64; ++i) {
      orv::TTestQuestion q;
      zt.ReadQuestion(i, q);
    }
    orv::TTestSettings s;
    zt.ReadSettings(s);
    zt.CompressionRatio();
  }
  // Nothing may appear beside the input but the working folder.
  for (const auto& entry : fs::directory_iterator(Folder()))
    if (entry.path() != file && entry.path().filename() != "work") std::abort();
  return 0;
}
