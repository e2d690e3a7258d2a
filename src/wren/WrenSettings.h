#pragma once
// Wren's own settings: the server's address and port and the window colour
// shown before the server's arrives, kept in "Wren.ini" (Windows-1251 INI,
// section "Wren") in the suite folder. Reading never fails: a missing or
// unreadable value gives its default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::string_view kWrenSection = "Wren";
inline constexpr std::string_view kDefaultServerAddress = "127.0.0.1";
inline constexpr std::uint16_t kDefaultServerPort = 7212;

struct TClientOptions {
  std::string Address{kDefaultServerAddress};  // Windows-1251, as written in the file
  std::uint16_t Port = kDefaultServerPort;
  std::int32_t BackColor = 0;  // 0x00BBGGRR
};

// A missing file gives the defaults; a port outside 1 to 65535 in the file
// gives the default port (no server listens on port 0).
TClientOptions LoadClientOptions(const std::string& iniFile);

// Writes the address and the port, keeping every other line of the file.
// False when the file could not be replaced (it is then left as it was).
bool SaveClientAddress(const std::string& iniFile, std::string_view address, std::uint16_t port);
// Writes the window colour the same way.
bool SaveBackColor(const std::string& iniFile, std::int32_t backColor);

// A port typed in the settings dialog: a whole number from 1 to 65535,
// blanks around it allowed; nothing otherwise.
std::optional<std::uint16_t> ParsePort(std::string_view text);

// True for an address of four dot-separated decimal numbers 0 to 255, which
// is connected to as it is; anything else is a host name to be looked up.
bool IsDottedIPv4(std::string_view address);

}  // namespace orv
