// The byte form of a hive file. A hive is written as a header line, one
// record per key in depth-first order (each followed by the records of its
// values), and an end line carrying the CRC-32 of every byte before it:
//
//   "TarvoHive 1\n"
//   "k <depth> <class length> <name length>\n" <class bytes> <name bytes> "\n"
//   "v <type> <name length> <data length>\n" <name bytes> <data bytes> "\n"
//   "e <crc32 in 8 lower-case hex digits>\n"
//
// Numbers are unsigned 32-bit decimals without leading zeros. The first key
// is the hive's root (depth 0, empty name); every later key has a depth from
// 1 up to one more than the key before it. Names and data are raw bytes, so
// any byte value round-trips and no name ever meets the file system.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/HiveTree.h"

namespace registry {

// The file bytes of the hive whose root is given.
std::string encodeHive(const HiveKey& root);

// Reads file bytes into root (which is replaced). Answers false, with a
// short reason for the log, when the bytes are not a well-formed hive:
// wrong header, malformed record, a length past the end, a depth jump, a
// name repeated among siblings, a missing end line, trailing bytes or a
// checksum that does not match. An empty file is an empty hive.
bool decodeHive(std::string_view bytes, HiveKey& root, std::string& reason);

// CRC-32 (the common reflected polynomial 0xEDB88320) of the bytes.
uint32_t hiveChecksum(std::string_view bytes);

}  // namespace registry
