// The dynamic URL format as a C interface over a record of parts:
//
//   prefix "/" application-name ".vla" ["/" instance] ["/" handler-key]
//   ["/" handler-path] ["?" query-string]
//
// A part is a pointer into the caller's text and a length; length 0 means
// absent. Nothing here allocates, keeps state or reads past the length it is
// given, so every function may run on any thread. Parsing never fails:
// malformed text parses into whatever parts the rules give, and only
// VLCheckURL_40 judges them.
#pragma once

#include <cstdint>

extern "C" {

typedef struct VLURLPart {
  const char* start;  // not terminated; NULL only in a record filled by hand
  uint32_t length;
} VLURLPart;

// Thirteen slots; the functions here use seven of them (the indexes below),
// and never set or read the reserved ones (4 to 8 and 10).
typedef struct VLURLParts {
  VLURLPart slots[13];
} VLURLParts;

enum : uint32_t {
  VLURLAdaptorPrefixSlot = 0,
  VLURLAdaptorVersionSlot = 1,  // always inside the prefix's text
  VLURLApplicationNameSlot = 2,
  VLURLApplicationNumberSlot = 3,
  VLURLQueryStringSlot = 9,
  VLURLRequestHandlerKeySlot = 11,
  VLURLRequestHandlerPathSlot = 12,
};

// Fills slots 0, 1, 2, 3, 9, 11 and 12 from the length bytes at url (NULL
// is taken as empty). Every part filled points into url (or at a constant
// empty text), never at NULL.
void VLParseSizedURL_40(VLURLParts* parts, const char* url, uint32_t length);
// The same over a NUL-terminated text.
void VLParseURL_40(VLURLParts* parts, const char* url);

// 0 when the parts form a valid URL; otherwise the code of the first faulty
// part: 1 prefix, 2 version, 3 application name, 4 instance number,
// 5 handler key, 6 handler path, 12 query string.
int VLCheckURL_40(const VLURLParts* parts);

// The bytes VLComposeURL_40 writes, not counting its terminating NUL.
uint32_t VLSizeURL_40(const VLURLParts* parts);
// Writes the URL and a NUL into buffer, which holds at least
// VLSizeURL_40(parts) + 1 bytes. The version is not written: it is part of
// the prefix.
void VLComposeURL_40(char* buffer, const VLURLParts* parts);
}
