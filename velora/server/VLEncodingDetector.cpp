// The encoding detector's rules and the data category that asks the shared
// detector with a fallback of the caller's. The rules read only the bytes
// they are given, never one past the length; a guess takes its fallback as
// an argument, so a guess made with another fallback (another thread's
// detectEncodingWithDefaultEncoding:) never changes what this one answers.
#include "velora/server/VLEncodingDetector.h"

#include "keelson/collections/KSData.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

using ks::sel;

constexpr unsigned char kEscape = 0x1B;

// An escape byte followed by one of these starts a JIS sequence whenever at
// least three bytes follow it; the first group needs a fourth byte as well.
bool startsShortJISSequence(unsigned char c) {
  switch (c) {
    case '`': case 'a': case 'b': case 'c': case 'n': case 'o': case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}
bool startsLongJISSequence(unsigned char c) { return c == '!' || c == '"' || c == '$' || c == '('; }

bool hasJISEscape(const unsigned char* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    if (bytes[i] != kEscape) continue;
    uint32_t after = length - i - 1;
    if (after < 3) return false;  // no later escape has more bytes after it
    unsigned char next = bytes[i + 1];
    if (startsShortJISSequence(next) || (after > 3 && startsLongJISSequence(next))) return true;
  }
  return false;
}

bool isValidJapaneseEUC(const unsigned char* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    unsigned char b = bytes[i];
    if (b < 0x80) continue;
    if (b == 0xFF) return false;
    // Every other byte from 0x80 on leads a pair: is its second byte there and in range?
    if (i + 1 >= length) return false;
    unsigned char t = bytes[++i];
    if (b == 0x8E) {
      if (t < 0xA1 || t > 0xDF) return false;
    } else if (b <= 0x9F) {
      return false;
    } else if (t < 0xA0 || t > 0xFE) {
      return false;
    }
  }
  return true;
}

bool isValidShiftJIS(const unsigned char* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    unsigned char b = bytes[i];
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) continue;  // one-byte characters
    if (i + 1 >= length) return false;
    unsigned char t = bytes[++i];
    // The pair mapped to its JIS row and cell, both of which must be printable.
    unsigned char r = static_cast<unsigned char>(b <= 0x9F ? 2 * b - 0xE1 : 2 * b - 0x161);
    if (r > 0x7F) t = static_cast<unsigned char>(t - 1);
    if (t > 0x9D) {
      r = static_cast<unsigned char>(r + 1);
      t = static_cast<unsigned char>(t - 0x7D);
    } else {
      t = static_cast<unsigned char>(t - 0x1F);
    }
    if (r < 0x21 || r > 0x7E || t < 0x21 || t > 0x7E) return false;
  }
  return true;
}

KSStringEncoding guessBytes(VLEncodingDetector* self, const unsigned char* bytes, uint32_t length,
                            KSStringEncoding fallback) {
  bool sevenBit = true;
  bool innerZero = false;
  for (uint32_t i = 0; i < length; i++) {
    if (bytes[i] >= 0x80) sevenBit = false;
    if (bytes[i] == 0 && i + 1 < length) innerZero = true;
  }
  if (sevenBit) return hasJISEscape(bytes, length) ? KSISO2022JPStringEncoding : KSASCIIStringEncoding;
  if (innerZero) return KSUnicodeStringEncoding;
  bool euc = isValidJapaneseEUC(bytes, length);
  bool sjis = isValidShiftJIS(bytes, length);
  if (euc && sjis) {
    id delegate = self->delegate_;
    if (delegate && ks::rootFace(delegate)->respondsToSelector(sel<"encodingDetectorWillFallback:">()))
      return ks::send<KSStringEncoding>(delegate, sel<"encodingDetectorWillFallback:">(), self);
    return fallback;
  }
  if (euc) return KSJapaneseEUCStringEncoding;
  if (sjis) return KSShiftJISStringEncoding;
  return fallback;
}

KSStringEncoding guessData(VLEncodingDetector* self, KSData* data, KSStringEncoding fallback) {
  uint32_t length = data->length();
  const auto* bytes = static_cast<const unsigned char*>(data->bytes());
  if (!bytes || length == 0) return VLNoStringEncoding;
  if (length == 1) return KSISOLatin1StringEncoding;
  if (length == 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || bytes[0] == 0 || bytes[1] == 0))
    return KSUnicodeStringEncoding;
  return guessBytes(self, bytes, length, fallback);
}

VLEncodingDetector* sharedInstance(Class, SEL) {
  // Made once, also when threads race into the first use; kept for the process.
  static VLEncodingDetector* const shared = VLEncodingDetector::class_()->alloc()->init();
  return shared;
}

id init(VLEncodingDetector* self, SEL) {
  self = ks::sendSuper<VLEncodingDetector*>(&VLEncodingDetector::_obrt_class, self, sel<"init">());
  if (self) self->fallbackEncoding_ = ks::defaultCStringEncoding();
  return self;
}

void dealloc(VLEncodingDetector* self, SEL) {
  KSRelease(self->delegate_);
  ks::sendSuper<void>(&VLEncodingDetector::_obrt_class, self, sel<"dealloc">());
}

KSStringEncoding fallbackEncoding(VLEncodingDetector* self, SEL) { return self->fallbackEncoding_; }
void setFallbackEncoding(VLEncodingDetector* self, SEL, KSStringEncoding encoding) {
  self->fallbackEncoding_ = encoding;
}
id delegate(VLEncodingDetector* self, SEL) { return self->delegate_; }
void setDelegate(VLEncodingDetector* self, SEL, id delegate) {
  KSRetain(delegate);
  KSRelease(self->delegate_);
  self->delegate_ = delegate;
}

KSStringEncoding guessEncodingForData(VLEncodingDetector* self, SEL, KSData* data) {
  return guessData(self, data, self->fallbackEncoding_);
}

KSStringEncoding realGuessEncoding(VLEncodingDetector* self, SEL, const unsigned char* bytes, uint32_t length) {
  return guessBytes(self, bytes, length, self->fallbackEncoding_);
}

// The shared detector's guess with the caller's default as this guess's
// fallback; the detector itself keeps its own.
KSStringEncoding detectEncodingWithDefaultEncoding(KSData* self, SEL, KSStringEncoding defaultEncoding) {
  return guessData(VLEncodingDetector::class_()->sharedInstance(), self, defaultEncoding);
}

}  // namespace

KS_CLASS_DEFINITION(VLEncodingDetector, KSObject);
KS_REGISTER_CLASS(VLEncodingDetector,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<fallbackEncoding>("fallbackEncoding"),
                      ks::method<setFallbackEncoding>("setFallbackEncoding:"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<guessEncodingForData>("guessEncodingForData:"),
                      ks::method<realGuessEncoding>("_realGuessEncoding:length:"),
                  },
                  {ks::method<sharedInstance>("sharedInstance")},
                  {
                      ks::ivar<&VLEncodingDetector::fallbackEncoding_>("fallbackEncoding"),
                      ks::ivar<&VLEncodingDetector::delegate_>("delegate"),
                  });
KS_REGISTER_CATEGORY(KSData, VLEncodingDetection,
                     {ks::method<detectEncodingWithDefaultEncoding>("detectEncodingWithDefaultEncoding:")});
