#include "model/TestTypes.h"

#include <array>

#include "model/ConstantsUnit.h"
#include "model/Cp1251.h"

namespace orv {

namespace {

// The extension of a file name: from its last dot, dot included; empty when
// the bare name has no dot.
std::string_view ExtensionOf(std::string_view fileName) {
  const auto slash = fileName.find_last_of("/\\");
  const auto base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : base.substr(dot);
}

struct KindList {
  std::string_view extensions;
  TAttachType type;
};

// Searched in this order for the extension as a substring, so that a short
// extension such as ".mp" or ".w" finds the first list it occurs in.
constexpr std::array<KindList, 5> kClassicKinds = {{
    {".AVI .MPG .MPEG", atVideo},
    {".WAV .MP1 .MP2 .MP3 .MID .MIDI .RMI .WMA", atSound},
    {".JPG .JPEG .BMP .EMF .WMF", atPicture},
    {".FME", atFormula},
    {".OLE", atOle},
}};

// Formats people use today, looked up exactly when none of the classic lists
// contains the extension.
constexpr std::array<std::pair<std::string_view, TAttachType>, 10> kModernKinds = {{
    {".PNG", atPicture},
    {".GIF", atPicture},
    {".OGG", atSound},
    {".FLAC", atSound},
    {".OPUS", atSound},
    {".M4A", atSound},
    {".MP4", atVideo},
    {".WEBM", atVideo},
    {".MKV", atVideo},
    {".MOV", atVideo},
}};

}  // namespace

TAttachType AttachTypeOfFile(std::string_view fileName) {
  const std::string ext = UpperCase(ExtensionOf(fileName));
  if (ext.empty()) return atNone;
  for (const auto& kind : kClassicKinds)
    if (kind.extensions.find(ext) != std::string_view::npos) return kind.type;
  for (const auto& [name, type] : kModernKinds)
    if (ext == name) return type;
  return atNone;
}

std::string_view AttachTypeName(TAttachType type) {
  switch (type) {
    case atPicture: return texts::kAttachPicture;
    case atSound: return texts::kAttachSound;
    case atVideo: return texts::kAttachVideo;
    case atFormula: return texts::kAttachFormula;
    case atOle: return texts::kAttachOle;
    case atNone: break;
  }
  return texts::kAttachNone;
}

std::string_view QuestTypeCaption(std::uint8_t type) {
  switch (type) {
    case qtSingle: return texts::kQuestSingle;
    case qtInput: return texts::kQuestInput;
    case qtMultiple: return texts::kQuestMultiple;
    case qtSequence: return texts::kQuestSequence;
    default: return {};
  }
}

}  // namespace orv
