// Scanning KSDecimal records out of strings: the scan shared by KSScanner's
// scanDecimal: and KSString's decimalValue. The characters of a number are
// collected into a C string (on the stack up to 63 of them) and read by
// _KSCStringToDecimal; a scan that fails moves nothing.
#include <cstring>

#include "keelson/os/KSZone.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSDecimalText.h"
#include "keelson/text/KSScanner.h"

namespace {

constexpr uint32_t kWindow = 32;

// The string from a location, 32 characters at a time; 0xFFFF past the end.
class Window {
 public:
  Window(KSString* string, uint32_t at) : string_(string), length_(string->length()), at_(at) { fill(); }
  unichar current() const { return at_ < length_ ? chars_[at_ - start_] : 0xFFFF; }
  uint32_t location() const { return at_; }
  bool atEnd() const { return at_ >= length_; }
  void advance() {
    if (++at_ < length_ && at_ - start_ >= kWindow) fill();
  }

 private:
  void fill() {
    start_ = at_;
    if (at_ < length_) {
      uint32_t n = length_ - at_ < kWindow ? length_ - at_ : kWindow;
      string_->getCharacters_range(chars_, KSMakeRange(at_, n));
    }
  }
  KSString* string_;
  uint32_t length_, at_, start_ = 0;
  unichar chars_[kWindow];
};

// The collected text: 64 bytes on the stack, then a growing heap block.
class Collected {
 public:
  ~Collected() {
    if (text_ != stack_) KSZoneFree(nullptr, text_);
  }
  void add(char c) {
    if (count_ + 1 == capacity_) {
      uint32_t capacity = text_ == stack_ ? 128 : 2 * capacity_;
      char* grown = static_cast<char*>(KSZoneMalloc(nullptr, capacity));
      memcpy(grown, text_, count_);
      if (text_ != stack_) KSZoneFree(nullptr, text_);
      text_ = grown;
      capacity_ = capacity;
    }
    text_[count_++] = c;
  }
  const char* text() {
    text_[count_] = '\0';
    return text_;
  }

 private:
  char stack_[64];
  char* text_ = stack_;
  uint32_t count_ = 0, capacity_ = sizeof stack_;
};

bool isNumberCharacter(unichar c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'E' || c == 'e'; }

BOOL scanDecimal(KSScanner* self, SEL, KSDecimal* decimal) {
  uint32_t at = self->scanLocation();
  KSDecimal scanned;
  if (!_KSScanDecimalFromString(self->string(), self->charactersToBeSkipped(), &scanned, &at, self->locale()))
    return NO;
  if (decimal) *decimal = scanned;
  self->setScanLocation(at);
  return YES;
}

KSDecimal decimalValue(KSString* self, SEL) {
  KSDecimal decimal{};
  if (!KSScanner::class_()->scannerWithString(self)->scanDecimal(&decimal)) {
    decimal = KSDecimal{};
    decimal._isNegative = 1;
  }
  return decimal;
}

}  // namespace

extern "C" BOOL _KSScanDecimalFromString(KSString* string, KSCharacterSet* skip, KSDecimal* decimal,
                                         uint32_t* location, id locale) {
  if (!string || !location) return NO;
  unichar separator = ks::decimalSeparatorOfLocale(locale);
  Window w(string, *location);
  if (skip)
    while (!w.atEnd() && skip->characterIsMember(w.current())) w.advance();
  unichar first = w.current();
  if (first < 0x80 && (first == ' ' || (first >= 9 && first <= 13))) return NO;
  uint32_t start = w.location();
  Collected collected;
  for (; !w.atEnd(); w.advance()) {
    unichar c = w.current();
    if (c == separator) collected.add('.');
    else if (isNumberCharacter(c)) collected.add(char(c));
    else break;
  }
  const char* text = collected.text();
  const char* end = text;
  KSDecimal scanned = _KSCStringToDecimal(text, &end);
  if (end == text) return NO;
  *location = start + uint32_t(end - text);
  if (decimal) *decimal = scanned;
  return YES;
}

KS_REGISTER_CATEGORY(KSScanner, KSDecimalScanning, {ks::method<scanDecimal>("scanDecimal:")});
KS_REGISTER_CATEGORY(KSString, KSDecimalValue, {ks::method<decimalValue>("decimalValue")});
