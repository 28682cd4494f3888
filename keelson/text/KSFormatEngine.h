// The printf-style format engine with the object directive: every formatted
// string, exception reason and log line is made here. A format is walked
// once; literal text and the output of each directive go, in order, to a
// sink. Each argument is read from its typed slot of the KSArgList, so a
// directive can never read past its argument or at the wrong width: a
// directive whose argument is missing or of the wrong kind prints nothing.
//
//   ks::FormatBuffer text;
//   ks::formatInto(text, ks::str<"%2$@ %1$d">(), nil, ks::ArgPack<int, id>(7, object).list());
//   KSString* made = text.newString(nullptr);   // owned by the caller
//
// A mutable string fills itself the same way, with a FormatBuffer and one
// replace at the end, or with a sink of its own whose appends edit it.
#pragma once

#include <cstdint>
#include <string>

#include "keelson/text/KSString.h"
#include "runtime/ks_arglist.h"

namespace ks {

// Where formatted text goes. Only appendCharacters is required; the others
// have plain defaults that a sink storing 8-bit text overrides to keep
// bytes as bytes.
class FormatSink {
 public:
  virtual ~FormatSink() = default;
  // Characters as they are.
  virtual void appendCharacters(const unichar* characters, uint32_t count) = 0;
  // Bytes of the internal 8-bit encoding (literal text of an 8-bit format).
  virtual void appendInternalBytes(const char* bytes, uint32_t count);
  // Bytes in the default C-string encoding (what the C formatter made):
  // bytes below 0x80 and, when the default encoding is the internal one,
  // every byte stand for themselves; other bytes are decoded in the default
  // C-string encoding, each undecodable byte widened as an internal byte.
  virtual void appendCString(const char* bytes, uint32_t count);
  // A string's text (an object's description).
  virtual void appendString(KSString* string);
};

// A growing text that stays 8-bit (bytes of the internal encoding) while
// every piece appended is, and turns 16-bit for good at the first piece
// that is not. The first 512 bytes live inside the object.
class FormatBuffer final : public FormatSink {
 public:
  FormatBuffer() = default;
  FormatBuffer(const FormatBuffer&) = delete;
  FormatBuffer& operator=(const FormatBuffer&) = delete;
  ~FormatBuffer() override;

  void appendCharacters(const unichar* characters, uint32_t count) override;
  void appendInternalBytes(const char* bytes, uint32_t count) override;
  void appendCString(const char* bytes, uint32_t count) override;
  void appendString(KSString* string) override;

  uint32_t length() const { return length_; }
  bool isWide() const { return wide_; }
  // The text as bytes of the internal encoding (only while not wide).
  const char* bytes() const { return static_cast<const char*>(storage_); }
  // The text as 16-bit characters (only once wide).
  const unichar* characters() const { return static_cast<const unichar*>(storage_); }
  // The character at index (index below length).
  unichar characterAt(uint32_t index) const;

  // A new immutable string with the text, in zone (nil: the default zone);
  // the caller owns it. The shared empty string for no text.
  KSString* newString(KSZone* zone) const;
  // The text in UTF-8 (unpaired surrogates become U+FFFD).
  std::string utf8() const;

 private:
  // Room for extra more units; raises when the text would pass the
  // largest string length.
  void reserve(uint32_t extra);
  void widen();

  static constexpr uint32_t inlineBytes = 512;
  alignas(8) unsigned char inline_[inlineBytes];
  void* storage_ = inline_;
  uint32_t length_ = 0;
  uint32_t capacity_ = inlineBytes;  // in units: bytes, or characters once wide
  bool wide_ = false;
};

// Formats format with arguments, appending the text to sink. locale is nil
// or any object answering objectForKey:; its KSDecimalSeparator replaces
// the first '.' of each floating-point output, and it is passed to the
// descriptionWithLocale: of %@ objects. A nil format appends nothing.
void formatInto(FormatSink& sink, KSString* format, id locale, KSArgList arguments);
// The same with a zero-terminated C format whose bytes are of the internal
// 8-bit encoding (ASCII formats written in C++ source are).
void formatCStringInto(FormatSink& sink, const char* format, id locale, KSArgList arguments);

// A new immutable string of the formatted text, in zone (nil: default);
// the caller owns it.
KSString* newStringWithFormat(KSString* format, id locale, KSArgList arguments, KSZone* zone);

// Appends the UTF-8 bytes to sink, each malformed sequence as U+FFFD.
void appendUTF8(FormatSink& sink, const char* bytes, size_t count);

}  // namespace ks
