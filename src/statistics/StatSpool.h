#pragma once
// Records that could not be added to the statistics store wait in a spool
// file in the suite folder ("Statistic.spool") until a later addition, by any
// program, succeeds: that one adds the spooled records first, in their order,
// and empties the spool. So an attempt made while the store was unwritable
// (a read-only share, a full disk, a folder that is not there) is not lost.
//
// The spool is a plain sequence of records, each a 4-byte big-endian length
// and the record entry's bytes (the ten fields and the writer's ProgID, as
// in the store). Records are appended with one write each and flushed; a
// record cut short by a crash at the end is ignored. Everyone who touches the
// spool holds its lock, so two programs never replay the same records twice.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr std::string_view kStatisticSpoolName = "Statistic.spool";

// Appends one encoded record and flushes it. False when it could not be kept.
bool SpoolRecord(const std::string& spoolFile, std::string_view recordBytes);

// The complete records of the spool in order (none when there is no spool).
std::vector<std::string> ReadSpool(const std::string& spoolFile);

// Hands each spooled record in order to `add`, under the spool's lock. What
// was added leaves the spool; at the first refusal the rest stays for the
// next time and the result is false. True when the spool is empty after.
bool ReplaySpool(const std::string& spoolFile,
                 const std::function<bool(const std::string& recordBytes)>& add);

// Why a store file could not be written, in the user's words (Windows-1251):
// a missing folder, a folder in its place, no permission, a full disk.
// `code` is the store's error code, named when no cause is found.
std::string StoreWriteFailureReason(const std::string& storeFile, int code);

}  // namespace orv
