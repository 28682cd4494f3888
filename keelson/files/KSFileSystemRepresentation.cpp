// The conversion between path strings and their file-system form. UTF-8 is
// decoded strictly (no overlong forms, no encoded surrogates, nothing past
// U+10FFFF); every byte that is not part of a valid sequence is escaped as
// U+DC00 + byte, so a conversion back gives the very same bytes.
#include "keelson/files/KSFileSystemRepresentation.h"

#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSEnvironment.h"
#include "keelson/os/KSFileDescriptor.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

constexpr unichar kEscapeBase = 0xDC00;

bool isEscapedByte(unichar c) { return c >= 0xDC80 && c <= 0xDCFF; }

KSStringEncoding readFileSystemEncoding() {
  char path[4096];
  if (!_KSKeelsonResourceCPath(path, sizeof path - sizeof "/FileSystemEncoding")) return 0;
  strcat(path, "/FileSystemEncoding");
  int fd = _KSOpenFileDescriptor(path, 0, 0);
  if (fd < 0) return 0;
  char text[16] = {};
  KSStringEncoding value = 0;
  if (_KSReadFromFileDescriptor(fd, text, 15) > 0) value = _KSCStringToUnsignedLong(text, nullptr);
  _KSCloseFileDescriptor(fd);
  return value;
}

bool isUTF8() { return _KSDefaultFileSystemEncoding() == KSUTF8StringEncoding; }

void appendUTF8(uint32_t scalar, std::string* out) {
  if (scalar < 0x80) {
    out->push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out->push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out->push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out->push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

// The length of the valid UTF-8 sequence at p (at most n bytes), its scalar
// in *scalar; 0 when the bytes there do not form one.
size_t validSequence(const unsigned char* p, size_t n, uint32_t* scalar) {
  unsigned char lead = p[0];
  size_t length;
  uint32_t value, least;
  if (lead < 0x80) {
    *scalar = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (length > n) return 0;
  for (size_t k = 1; k < length; k++) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[k] & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *scalar = value;
  return length;
}

}  // namespace

extern "C" KSStringEncoding _KSDefaultFileSystemEncoding(void) {
  static const KSStringEncoding encoding = [] {
    KSStringEncoding e = readFileSystemEncoding();
    return e ? e : _KSDefaultCStringEncoding();
  }();
  return encoding;
}

namespace ks::files {

bool fileSystemForm(const unichar* characters, uint32_t length, std::string* out) {
  std::string bytes;
  bytes.reserve(length);
  if (!isUTF8()) {
    // Another encoding: whatever the string encoder makes of the whole text,
    // never a lossy form.
    KSString* s = KSString::class_()->stringWithCharacters_length(characters, length);
    KSData* data = s->dataUsingEncoding_allowLossyConversion(_KSDefaultFileSystemEncoding(), NO);
    if (!data) return false;
    bytes.assign(static_cast<const char*>(data->bytes()), data->length());
    if (bytes.find('\0') != std::string::npos) return false;
    *out = std::move(bytes);
    return true;
  }
  for (uint32_t i = 0; i < length; i++) {
    unichar c = characters[i];
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && characters[i + 1] >= 0xDC00 && characters[i + 1] <= 0xDFFF) {
      appendUTF8(0x10000 + ((uint32_t(c) - 0xD800) << 10) + (characters[i + 1] - 0xDC00), &bytes);
      i++;
    } else if (isEscapedByte(c)) {
      bytes.push_back(static_cast<char>(c - kEscapeBase));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return false;
    } else {
      appendUTF8(c, &bytes);
    }
  }
  *out = std::move(bytes);
  return true;
}

bool fileSystemForm(KSString* path, std::string* out) {
  uint32_t n = path ? path->length() : 0;
  if (n == 0) return false;
  std::vector<unichar> characters(n);
  path->getCharacters_range(characters.data(), KSMakeRange(0, n));
  return fileSystemForm(characters.data(), n, out);
}

std::vector<unichar> charactersOfFileSystemForm(const char* bytes, size_t length) {
  std::vector<unichar> characters;
  characters.reserve(length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length;) {
    uint32_t scalar;
    size_t n = validSequence(p + i, length - i, &scalar);
    if (n == 0) {
      characters.push_back(static_cast<unichar>(kEscapeBase + p[i]));
      i++;
      continue;
    }
    if (scalar >= 0x10000) {
      characters.push_back(static_cast<unichar>(0xD800 + ((scalar - 0x10000) >> 10)));
      characters.push_back(static_cast<unichar>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
    } else {
      characters.push_back(static_cast<unichar>(scalar));
    }
    i += n;
  }
  return characters;
}

KSString* stringWithFileSystemForm(const char* bytes, size_t length) {
  if (!isUTF8()) {
    KSString* s = KSString::class_()->alloc()->initWithBytes_length_encoding(bytes, static_cast<uint32_t>(length),
                                                                            _KSDefaultFileSystemEncoding());
    return s->autorelease();
  }
  std::vector<unichar> characters = charactersOfFileSystemForm(bytes, length);
  return KSString::class_()->stringWithCharacters_length(characters.data(),
                                                         static_cast<uint32_t>(characters.size()));
}

}  // namespace ks::files
