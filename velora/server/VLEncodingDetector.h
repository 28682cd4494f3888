// VLEncodingDetector guesses the string encoding of a block of bytes: 7-bit
// ASCII, ISO-2022-JP, Unicode, Japanese EUC or Shift-JIS, and otherwise its
// fallback encoding (or, where the bytes read as both Japanese encodings, a
// delegate's choice). A detector's fallback and delegate change only through
// their setters; the shared detector is made once and is never freed.
//
//   KSStringEncoding e = VLEncodingDetector::class_()->sharedInstance()->guessEncodingForData(data);
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

struct KSData;

struct VLEncodingDetector : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The one detector of the process, made on first use.
    Self* sharedInstance() { return ks::send<Self*>(this, ks::sel<"sharedInstance">()); }
  };
  KS_CLASS_FACE(VLEncodingDetector)

  KSStringEncoding fallbackEncoding_;  // answered where no rule decides
  id delegate_;                        // retained; may answer encodingDetectorWillFallback:

  KSStringEncoding fallbackEncoding() { return ks::send<KSStringEncoding>(this, ks::sel<"fallbackEncoding">()); }
  void setFallbackEncoding(KSStringEncoding encoding) {
    ks::send<void>(this, ks::sel<"setFallbackEncoding:">(), encoding);
  }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }

  // The guess for data: VLNoStringEncoding for no bytes, ISO Latin-1 for one.
  KSStringEncoding guessEncodingForData(KSData* data) {
    return ks::send<KSStringEncoding>(this, ks::sel<"guessEncodingForData:">(), data);
  }
  // The rules for three bytes or more (also used for two that are not Unicode).
  KSStringEncoding _realGuessEncoding_length(const unsigned char* bytes, uint32_t length) {
    return ks::send<KSStringEncoding>(this, ks::sel<"_realGuessEncoding:length:">(), bytes, length);
  }
};

// The answer for data without bytes: no encoding at all.
enum : KSStringEncoding { VLNoStringEncoding = 0xFFFFFFFF };
