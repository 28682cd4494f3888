// Path strings and their file-system form, the bytes every system call
// takes. File names here are UTF-8; a name whose bytes are not valid UTF-8
// still has a string: each such byte b becomes the lone character
// U+DC00 + b, and that character turns back into the byte, so every name
// goes to a string and back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/obrt_types.h"

typedef uint16_t unichar;
typedef uint32_t KSStringEncoding;
struct KSString;

extern "C" {
// The file-system encoding: the number in the library's resource
// "FileSystemEncoding", else the default C-string encoding; read once.
KSStringEncoding _KSDefaultFileSystemEncoding(void);
}

namespace ks::files {

// The file-system form of characters. false (out unchanged) when a
// character has none: an unpaired surrogate that is no escaped byte, or
// U+0000, which would end the path early.
bool fileSystemForm(const unichar* characters, uint32_t length, std::string* out);
// The same for a string; false for nil and for the empty string.
bool fileSystemForm(KSString* path, std::string* out);
// The characters of bytes, invalid bytes escaped as above.
std::vector<unichar> charactersOfFileSystemForm(const char* bytes, size_t length);
// An autoreleased string of bytes in the file-system form.
KSString* stringWithFileSystemForm(const char* bytes, size_t length);
inline KSString* stringWithFileSystemForm(const std::string& bytes) {
  return stringWithFileSystemForm(bytes.data(), bytes.size());
}

}  // namespace ks::files
