// Helpers shared by the string tests: a string's characters as UTF-16
// text, an object's class name, a string made from UTF-16 text, and a
// character stream opened the way the encoder opens one.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "keelson/text/KSCharacterConversion.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

inline std::u16string charactersOf(KSString* s) {
  std::u16string text(s->length(), u'\0');
  s->getCharacters_range(reinterpret_cast<unichar*>(text.data()), KSMakeRange(0, s->length()));
  return text;
}

inline std::string className(id object) { return object ? object->isa->name : "nil"; }

// An autoreleased string of the UTF-16 text, of whatever class the cluster picks.
inline KSString* u16(std::u16string_view text) {
  return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(text.data()),
                                                         static_cast<uint32_t>(text.size()));
}

// A stream over up to 32 characters, positioned on the first.
inline KSUnicharStream streamOf(std::u16string_view characters) {
  KSUnicharStream stream{};
  stream.count = static_cast<uint32_t>(characters.size());
  stream.end = stream.count;
  memcpy(stream.buffer, characters.data(), characters.size() * sizeof(unichar));
  stream.index = 1;
  stream.current = stream.count ? stream.buffer[0] : 0xFFFF;
  return stream;
}

// Runs each test with the default C-string encoding of code page 1252 (12),
// restored to the locale's afterwards.
class CodePage1252Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ks::setAnsiCodePage(1252);
    ks::forgetDefaultCStringEncoding();
  }
  void TearDown() override {
    ks::setAnsiCodePage(0);
    ks::forgetDefaultCStringEncoding();
  }
};
