#pragma once
// The files behind the editor's attachments, without windows.
//
// Formula and OLE files (".FME", ".OLE") are opaque here: the object's own
// bytes followed by a 4-byte size trailer, Height then Width, each 16 bits
// with the high byte first. Every such file the editor meets holds a trailer
// by the format: one extracted from a test, one the author loads "from file",
// one the editor wrote itself. So a file is read as object + trailer, the
// object is kept apart from its size, and a write puts back the object with
// exactly one trailer: the old trailer is replaced, never appended to.
//
// A file of 3 bytes or less is too short to hold a trailer: its bytes are the
// object and the file tells no size (0 x 0 here); the editor's view then keeps
// the size the question stored, and a save gives the file its first trailer.
//
// Paths are the system's own (UTF-8); messages are Windows-1251.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/Cp1251.h"
#include "model/TestTypes.h"

namespace orv {

namespace attachtexts {
using namespace orv::literals;
inline constexpr std::string_view kErrorCaption = "Произошла ошибка!"_w;
inline constexpr std::string_view kCopyErrorCaption = "Произошла ошибка"_w;
inline constexpr std::string_view kCopyFailed =
    "Не удалось сохранить файл \"%s\". Возможно, нет места на диске"_w;
inline constexpr std::string_view kBadFormula =
    "Неверный формат файла формулы. Не удалось загрузить объект."_w;
inline constexpr std::string_view kBadOle =
    "Неверный формат файла OLE. Не удалось загрузить объект."_w;
// Saving a question whose attachment file cannot be read or written: the
// question editor shows it and keeps the question unsaved. The first %s is
// the kind's message name, the second the file.
inline constexpr std::string_view kAttachNotWritten =
    "Не удалось записать вложение (%s) в файл \"%s\". Возможно, нет места на диске. "
    "Вопрос не сохранен."_w;
inline constexpr std::string_view kAttachNotRead =
    "Не удается прочитать файл вложения (%s) \"%s\". Вопрос не сохранен."_w;
}  // namespace attachtexts

inline constexpr std::size_t kSizeTrailerLength = 4;

struct TObjectSize {
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  friend bool operator==(const TObjectSize&, const TObjectSize&) = default;
};

// A formula or OLE object as the editor holds it: the object's bytes (no
// trailer) and its display size.
struct TObjectFile {
  std::string Object;
  TObjectSize Size;
  friend bool operator==(const TObjectFile&, const TObjectFile&) = default;
};

// The size a file's bytes end with; 0 x 0 for 3 bytes or less.
TObjectSize SizeFromTrailer(std::string_view fileBytes);
// The 4 trailer bytes of a size.
std::string SizeTrailer(TObjectSize size);
// The file's bytes split into object and size (see the top of this file).
TObjectFile SplitObjectFile(std::string_view fileBytes);
// The object with its one trailer: the bytes a file of it holds.
std::string JoinObjectFile(const TObjectFile& object);

// Reads a formula or OLE file. False when it cannot be read (it is not a
// regular file, or reading fails).
bool ReadObjectFile(const std::string& path, TObjectFile& out);
// Replaces the file's content by the object with its one trailer (written
// beside it and renamed in). A file that holds exactly these bytes already
// is left alone. False when it cannot be written.
bool WriteObjectFile(const std::string& path, const TObjectFile& object);

// Copies an attachment to a file the author chose: written beside the target
// and renamed in, so a failure leaves the target as it was. False when the
// source cannot be read or the target cannot be written (a folder stands
// there, the disk is full, no rights).
bool CopyAttachmentTo(const std::string& source, const std::string& target);

// Whether the file can be opened for reading now.
bool AttachmentReadable(const std::string& path);

// "%s" in `text` replaced by each argument in turn.
std::string FillIn(std::string_view text, std::string_view first, std::string_view second = {});

}  // namespace orv
