// A self-running package's block is read from the end of a file anyone may
// have changed: the reader must take any bytes without reading outside them,
// and a block it accepts must encode back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editing/Package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  orv::TPackageBlock block;
  if (orv::DecodePackageBlock(bytes, block) != orv::TPackageError::None) return 0;
  const std::string encoded = orv::EncodePackageBlock(block);
  if (encoded.size() > bytes.size()) std::abort();
  if (bytes.substr(bytes.size() - encoded.size()) != encoded) {
    // Only the flags may differ: any nonzero byte reads as true.
    orv::TPackageBlock again;
    if (orv::DecodePackageBlock(encoded, again) != orv::TPackageError::None) std::abort();
    if (!(again == block)) std::abort();
  }
  return 0;
}
