// The format engine and its growing text buffer. A directive is read into a
// record whose C text never exceeds 31 characters (argument numbers are
// taken out of it, and widths or precisions from arguments are kept as
// numbers, not written into it); the C formatter only ever sees a
// conversion rebuilt from a parse of that record, with one argument of the
// type that conversion expects. So no user text reaches the C formatter as
// a format, and no argument is read at a width it was not passed with.
#include "keelson/text/KSFormatEngine.h"

#include <langinfo.h>

#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSScratchBuffer.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSCharacterConversion.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleString.h"
#include "keelson/text/KSStringEncoding.h"

namespace ks {

// ---- Sinks.

namespace {

bool allBelow0x80(const char* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

bool allBelow0x80(const unichar* characters, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (characters[i] >= 0x80) return false;
  return true;
}

constexpr uint32_t pieceLength = 128;

}  // namespace

void FormatSink::appendInternalBytes(const char* bytes, uint32_t count) {
  unichar piece[pieceLength];
  while (count > 0) {
    uint32_t n = count < pieceLength ? count : pieceLength;
    for (uint32_t i = 0; i < n; i++) piece[i] = widenInternalByte(static_cast<unsigned char>(bytes[i]));
    appendCharacters(piece, n);
    bytes += n;
    count -= n;
  }
}

void FormatSink::appendCString(const char* bytes, uint32_t count) {
  if (allBelow0x80(bytes, count) || _KSDefaultCStringEncoding() == _KSCStringEncoding) {
    appendInternalBytes(bytes, count);
    return;
  }
  KSConvertedCharactersBuffer converted;
  KSConvertedCharacters& r = converted.record;
  if (!_KSConvertToASCIIorUnicode2(bytes, count, _KSDefaultCStringEncoding(), YES, &r, nullptr)) {
    appendInternalBytes(bytes, count);
    return;
  }
  // The storage is released even when a sink raises.
  struct Release {
    KSConvertedCharacters& r;
    ~Release() {
      if (r.isMalloced) KSZoneFree(nullptr, r.characters);
    }
  } release{r};
  appendCharacters(r.characters, r.count);
}

void FormatSink::appendString(KSString* string) {
  if (!string) return;
  uint32_t length = string->length();
  if (const char* bytes = string->_fastCStringContents()) {
    appendInternalBytes(bytes, length);
    return;
  }
  unichar piece[pieceLength];
  for (uint32_t at = 0; at < length; at += pieceLength) {
    uint32_t n = length - at < pieceLength ? length - at : pieceLength;
    string->getCharacters_range(piece, KSMakeRange(at, n));
    appendCharacters(piece, n);
  }
}

FormatBuffer::~FormatBuffer() {
  if (storage_ != inline_) KSZoneFree(nullptr, storage_);
}

void FormatBuffer::reserve(uint32_t extra) {
  uint64_t need = uint64_t(length_) + extra;
  if (need <= capacity_) return;
  if (need > UINT32_MAX) raise(KSRangeException, "*** formatted text longer than %u characters", UINT32_MAX);
  uint64_t capacity = uint64_t(capacity_) * 2;
  if (capacity < need) capacity = need;
  if (capacity > UINT32_MAX) capacity = UINT32_MAX;
  size_t unit = wide_ ? sizeof(unichar) : 1;
  if (storage_ == inline_) {
    void* block = KSZoneMalloc(nullptr, size_t(capacity) * unit);
    memcpy(block, inline_, size_t(length_) * unit);
    storage_ = block;
  } else {
    storage_ = KSZoneRealloc(nullptr, storage_, size_t(capacity) * unit);
  }
  capacity_ = static_cast<uint32_t>(capacity);
}

void FormatBuffer::widen() {
  const auto* bytes = static_cast<const unsigned char*>(storage_);
  if (storage_ == inline_ && length_ <= inlineBytes / sizeof(unichar)) {
    // In place, from the end: character i lands at or after byte i. Raw
    // memory: the inline bytes (aligned for characters) read as characters.
    auto* characters = reinterpret_cast<unichar*>(inline_);
    for (uint32_t i = length_; i-- > 0;) characters[i] = widenInternalByte(bytes[i]);
    capacity_ = inlineBytes / sizeof(unichar);
  } else {
    uint32_t capacity = capacity_ > length_ ? capacity_ : length_;
    auto* characters = static_cast<unichar*>(KSZoneMalloc(nullptr, size_t(capacity) * sizeof(unichar)));
    for (uint32_t i = 0; i < length_; i++) characters[i] = widenInternalByte(bytes[i]);
    if (storage_ != inline_) KSZoneFree(nullptr, storage_);
    storage_ = characters;
    capacity_ = capacity;
  }
  wide_ = true;
}

void FormatBuffer::appendCharacters(const unichar* characters, uint32_t count) {
  if (count == 0) return;
  if (!wide_) {
    if (allBelow0x80(characters, count)) {
      reserve(count);
      char* out = static_cast<char*>(storage_) + length_;
      for (uint32_t i = 0; i < count; i++) out[i] = static_cast<char>(characters[i]);
      length_ += count;
      return;
    }
    widen();
  }
  reserve(count);
  memcpy(static_cast<unichar*>(storage_) + length_, characters, size_t(count) * sizeof(unichar));
  length_ += count;
}

void FormatBuffer::appendInternalBytes(const char* bytes, uint32_t count) {
  if (count == 0) return;
  reserve(count);
  if (!wide_) {
    memcpy(static_cast<char*>(storage_) + length_, bytes, count);
  } else {
    unichar* out = static_cast<unichar*>(storage_) + length_;
    for (uint32_t i = 0; i < count; i++) out[i] = widenInternalByte(static_cast<unsigned char>(bytes[i]));
  }
  length_ += count;
}

void FormatBuffer::appendCString(const char* bytes, uint32_t count) { FormatSink::appendCString(bytes, count); }

void FormatBuffer::appendString(KSString* string) {
  if (!string) return;
  if (!wide_ || string->_fastCStringContents()) {
    FormatSink::appendString(string);
    return;
  }
  uint32_t length = string->length();
  reserve(length);
  string->getCharacters_range(static_cast<unichar*>(storage_) + length_, KSMakeRange(0, length));
  length_ += length;
}

unichar FormatBuffer::characterAt(uint32_t index) const {
  return wide_ ? characters()[index] : widenInternalByte(static_cast<unsigned char>(bytes()[index]));
}

KSString* FormatBuffer::newString(KSZone* zone) const {
  if (length_ == 0) return __KSEmptyString;
  if (!wide_) return _KSNewInlineCString(bytes(), length_, zone);
  return KSString::class_()->allocWithZone(zone)->initWithCharacters_length(characters(), length_);
}

// Read through the library's converter from a string over the text that
// does not own it (freeWhenDone NO), so nothing is copied.
std::string FormatBuffer::utf8() const {
  KSString* view;
  if (wide_)
    view = KSUnicodeString::class_()->alloc()->initWithCharactersNoCopy_length_freeWhenDone(
        const_cast<unichar*>(characters()), length_, NO);
  else
    view = KSCString::class_()->alloc()->initWithCStringNoCopy_length_freeWhenDone(const_cast<char*>(bytes()), length_,
                                                                                  NO);
  std::string out;
  out.reserve(length_);
  KSUnicharStream stream;
  _KSOpenUnicharStream(&stream, view, 0, length_);
  unsigned char piece[40];
  // The converter writes unsigned bytes; the text takes them as chars.
  while (KSUnicharStreamHasCurrent(&stream))
    out.append(reinterpret_cast<const char*>(piece), KSUnicodeToUTF8(&stream, piece));
  view->release();
  return out;
}

void appendUTF8(FormatSink& sink, const char* text, size_t count) {
  // Bytes read as unsigned values: the converter's view of the same memory.
  const auto* cursor = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = cursor + count;
  unichar piece[pieceLength + 1];
  uint32_t filled = 0;
  while (cursor < end) {
    // Room for the two characters of a surrogate pair.
    if (filled >= pieceLength - 1) {
      sink.appendCharacters(piece, filled);
      filled = 0;
    }
    size_t left = static_cast<size_t>(end - cursor);
    uint32_t n = KSUTF8ToUnicode(&cursor, left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left), piece + filled);
    if (n == 0) {
      // A malformed sequence: one U+FFFD for its first byte, then on.
      piece[filled++] = 0xFFFD;
      cursor++;
    }
    filled += n;
  }
  if (filled) sink.appendCharacters(piece, filled);
}

// ---- The engine.

namespace {

enum Kind : uint8_t {
  kText = 0,      // part of the directive's text
  kInteger = 1,   // c d i o u x X
  kCString = 2,   // s
  kReal = 3,      // e E f g G
  kPointer = 4,   // p
  kCount = 5,     // n
  kObject = 6,    // @
  kLiteral = 7,   // %, and the markers $ * .
};

constexpr std::array<uint8_t, 128> kindTable = [] {
  std::array<uint8_t, 128> t{};
  for (char c : {'c', 'd', 'i', 'o', 'u', 'x', 'X'}) t[static_cast<unsigned char>(c)] = kInteger;
  t['s'] = kCString;
  for (char c : {'e', 'E', 'f', 'g', 'G'}) t[static_cast<unsigned char>(c)] = kReal;
  t['p'] = kPointer;
  t['n'] = kCount;
  t['@'] = kObject;
  for (char c : {'%', '$', '*', '.'}) t[static_cast<unsigned char>(c)] = kLiteral;
  return t;
}();

constexpr uint32_t longestDirective = 31;
constexpr uint32_t mostRecords = 9;
constexpr int64_t widest = 999999999;

// Where a width or precision comes from.
enum class Source : uint8_t {
  None,        // digits in the text, or nothing
  Sequential,  // the next argument ('*')
  Positional,  // argument m ('*m$')
  Dangling,    // a '*' of a positional format without 'm$': no argument at all
};

// Filled in by the engine's read, field by field.
struct Directive {
  uint32_t start;   // of the '%' in the format
  uint32_t length;  // format characters spanned, '%' included
  uint8_t kind;
  uint8_t argument;  // 1 to 9 in a positional format; 0 none
  Source widthSource;
  Source precisionSource;
  uint8_t widthArgument;
  uint8_t precisionArgument;
  uint32_t textLength;
  char text[longestDirective + 1];
};

// A directive's C text taken apart.
struct Conversion {
  char flags[6] = {};
  uint32_t flagCount = 0;
  bool widthStar = false;
  bool hasWidth = false;
  int64_t width = 0;
  bool hasPrecision = false;
  bool precisionStar = false;
  int64_t precision = 0;
  uint32_t lengthBits = 0;  // 0 none, 8 hh, 16 h, 64 l ll q j z t; 128 L
  char conversion = 0;

  bool hasFlag(char f) const { return memchr(flags, f, flagCount) != nullptr; }
  void addFlag(char f) {
    if (!hasFlag(f) && flagCount < sizeof flags) flags[flagCount++] = f;
  }
  void dropFlag(char f) {
    char* at = static_cast<char*>(memchr(flags, f, flagCount));
    if (!at) return;
    memmove(at, at + 1, static_cast<size_t>(flags + flagCount - at - 1));
    flagCount--;
  }
};

int64_t clampWidth(int64_t v) { return v < 0 ? 0 : v > widest ? widest : v; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

bool isQualifier(char c) {
  switch (c) {
    case 'r':
    case 'n':
    case 'N':
    case 'o':
    case 'O':
    case 'R':
    case 'V':
    case 'A':
      return true;
    default:
      return false;
  }
}

// Parses "%[flags][width][.precision][length]conversion"; false for any other text.
bool parseConversion(const Directive& d, Conversion& c) {
  const char* p = d.text + 1;
  const char* end = d.text + d.textLength;
  while (p < end && isFlag(*p)) c.addFlag(*p++);
  if (p < end && *p == '*') {
    c.widthStar = c.hasWidth = true;
    p++;
  } else if (p < end && isDigit(*p)) {
    c.hasWidth = true;
    while (p < end && isDigit(*p)) c.width = clampWidth(c.width * 10 + (*p++ - '0'));
  }
  if (p < end && *p == '.') {
    c.hasPrecision = true;
    p++;
    if (p < end && *p == '*') {
      c.precisionStar = true;
      p++;
    } else {
      while (p < end && isDigit(*p)) c.precision = clampWidth(c.precision * 10 + (*p++ - '0'));
    }
  }
  if (p < end) {
    switch (*p) {
      case 'h':
        c.lengthBits = 16;
        if (p + 1 < end && p[1] == 'h') {
          c.lengthBits = 8;
          p++;
        }
        p++;
        break;
      case 'l':
        c.lengthBits = 64;
        if (p + 1 < end && p[1] == 'l') p++;
        p++;
        break;
      case 'q':
      case 'j':
      case 'z':
      case 't':
        c.lengthBits = 64;
        p++;
        break;
      case 'L':
        c.lengthBits = 128;
        p++;
        break;
      default:
        break;
    }
  }
  if (p + 1 != end) return false;
  c.conversion = *p;
  return kindTable[static_cast<unsigned char>(c.conversion)] == d.kind && d.kind != kText;
}

// What a slot can stand for.
struct SlotView {
  enum Class : uint8_t { None, Signed, Unsigned, Real, LongReal, CString, Object, Address } cls = None;
  uint32_t bits = 0;  // integer width after the C promotions (32 or 64)
  const KSArg* arg = nullptr;

  bool isInteger() const { return cls == Signed || cls == Unsigned; }
  bool isAddress() const { return cls == CString || cls == Object || cls == Address; }
};

SlotView viewOf(const KSArg* arg) {
  SlotView v;
  v.arg = arg;
  if (!arg || !arg->type) return v;
  const char* type = arg->type;
  while (isQualifier(*type)) type++;
  switch (*type) {
    case 'c':
    case 's':
    case 'i':
    case 'l':
      v.cls = SlotView::Signed;
      v.bits = 32;
      break;
    case 'q':
      v.cls = SlotView::Signed;
      v.bits = 64;
      break;
    case 'C':
    case 'B':
    case 'S':
    case 'I':
    case 'L':
      v.cls = SlotView::Unsigned;
      v.bits = 32;
      break;
    case 'Q':
      v.cls = SlotView::Unsigned;
      v.bits = 64;
      break;
    case 'f':
    case 'd':
      v.cls = SlotView::Real;
      break;
    case 'D':
      v.cls = SlotView::LongReal;
      break;
    case '*':
      v.cls = SlotView::CString;
      break;
    case '^':
      v.cls = (type[1] == 'c' || type[1] == 'C') ? SlotView::CString : SlotView::Address;
      break;
    case '@':
    case '#':
      v.cls = SlotView::Object;
      break;
    case ':':
    case '?':
      v.cls = SlotView::Address;
      break;
    default:
      break;
  }
  // Integers and addresses must fill their slot as their type says.
  if ((v.isInteger() || v.isAddress()) && arg->size > sizeof(uint64_t)) v.cls = SlotView::None;
  return v;
}

// The slot's value as 64 bits: integers widened with their sign, addresses as numbers.
uint64_t bitsOf(const SlotView& v) {
  ArgReader r{*v.arg};
  if (v.isInteger()) return static_cast<uint64_t>(r.integer());
  return ks::pointerBits(r.as<const void*>());
}

// Formats one conversion with one value through the C formatter and hands
// the bytes made, with their length, to use; false when the C formatter
// failed. Room for most outputs is on the stack; a longer one gets a block
// of its own size.
template <class V, class Use>
bool printC(const char* spec, V value, Use use) {
  using Room = ScratchBuffer<char, 512>;
  Room room(Room::kOnStack);
  int n = snprintf(room.data(), Room::kOnStack, spec, value);
  if (n < 0) return false;
  if (static_cast<size_t>(n) < Room::kOnStack) {
    use(room.data(), static_cast<uint32_t>(strnlen(room.data(), static_cast<size_t>(n))));
    return true;
  }
  size_t size = static_cast<size_t>(n) + 1;
  Room larger(size);
  n = snprintf(larger.data(), size, spec, value);
  if (n < 0 || static_cast<size_t>(n) >= size) return false;
  use(larger.data(), static_cast<uint32_t>(strnlen(larger.data(), static_cast<size_t>(n))));
  return true;
}

// "%f" of a double, exactly as the C formatter writes it in the default
// rounding mode with "." as its decimal point, for magnitudes below 10^12:
// the value times 10^6 is exact in 128 bits, and rounding it to an integer
// half to even gives the six decimals. False (nothing written) otherwise.
bool fixedSix(double value, char* out, uint32_t* length) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e12 || fegetround() != FE_TONEAREST) return false;
  const char* point = nl_langinfo(RADIXCHAR);
  if (point[0] != '.' || point[1] != '\0') return false;
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  uint32_t exponent = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
  if (exponent) mantissa |= uint64_t(1) << 52;
  // value = mantissa x 2^-shift; below 10^12 the shift is never negative.
  uint32_t shift = exponent ? 1075 - exponent : 1074;
  unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 1000000u;
  uint64_t q = 0;
  if (shift == 0) {
    q = static_cast<uint64_t>(scaled);
  } else if (shift < 128) {
    unsigned __int128 quotient = scaled >> shift;
    unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
    unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (quotient & 1))) quotient++;
    q = static_cast<uint64_t>(quotient);
  }
  char digits[24];
  char* p = digits + sizeof digits;
  for (int i = 0; i < 6; i++) {
    *--p = static_cast<char>('0' + q % 10);
    q /= 10;
  }
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + q % 10);
    q /= 10;
  } while (q);
  if (std::signbit(value)) *--p = '-';
  *length = static_cast<uint32_t>(digits + sizeof digits - p);
  memcpy(out, p, *length);
  return true;
}

template <class Char>
class Engine {
 public:
  Engine(FormatSink& sink, const Char* format, uint32_t length, id locale, KSArgList arguments)
      : sink_(sink), format_(format), length_(length), locale_(locale), arguments_(arguments) {}

  void run() {
    uint32_t i = 0;
    while (i < length_) {
      if (format_[i] != '%' || i + 1 == length_) {
        i++;
        continue;
      }
      Directive d;
      read(i, d);
      i = d.start + d.length;
      if (mode_ == Mode::Undecided) mode_ = Mode::Sequential;
      if (mode_ == Mode::Sequential) {
        appendLiteral(d.start);
        substituteSequential(d);
        written_ = i;
      } else {
        records_[recordCount_++] = d;
        if (recordCount_ == mostRecords) break;
      }
    }
    for (uint32_t k = 0; k < recordCount_; k++) {
      appendLiteral(records_[k].start);
      substitutePositional(records_[k]);
      written_ = records_[k].start + records_[k].length;
    }
    appendLiteral(length_);
  }

 private:
  enum class Mode { Undecided, Sequential, Positional };

  void appendLiteral(uint32_t upTo) {
    if (upTo <= written_) return;
    if constexpr (sizeof(Char) == 1)  // the format's unsigned bytes, passed on as chars
      sink_.appendInternalBytes(reinterpret_cast<const char*>(format_ + written_), upTo - written_);
    else
      sink_.appendCharacters(format_ + written_, upTo - written_);
    written_ = upTo;
  }

  void appendVerbatim(const Directive& d) {
    uint32_t saved = written_;
    written_ = d.start;
    appendLiteral(d.start + d.length);
    written_ = saved;
  }

  // Reads the directive whose '%' is at start.
  void read(uint32_t start, Directive& d) {
    d.start = start;
    d.length = 1;
    d.kind = kText;
    d.argument = 0;
    d.widthSource = d.precisionSource = Source::None;
    d.widthArgument = d.precisionArgument = 0;
    d.text[0] = '%';
    d.textLength = 1;
    bool afterDot = false;
    for (uint32_t i = start + 1; i < length_ && d.length < longestDirective; i++) {
      uint32_t c = format_[i];
      if (c >= 0x80) break;  // ordinary text, after the directive
      d.length++;
      d.text[d.textLength++] = static_cast<char>(c);
      uint8_t kind = kindTable[c];
      if (c == '.') {
        afterDot = true;
      } else if (c == '*') {
        (afterDot ? d.precisionSource : d.widthSource) =
            mode_ == Mode::Positional ? Source::Dangling : Source::Sequential;
      } else if (c == '$') {
        dollar(d, afterDot);
      } else if (kind != kText) {
        d.kind = kind;
        break;
      }
    }
    d.text[d.textLength] = '\0';
  }

  // A '$' just appended: after '%d' it numbers the directive's argument,
  // after '*d' the width's or precision's; anywhere else it is text.
  void dollar(Directive& d, bool afterDot) {
    uint32_t t = d.textLength;
    if (t < 3) return;
    char digit = d.text[t - 2];
    if (digit < '1' || digit > '9') return;
    uint8_t number = static_cast<uint8_t>(digit - '0');
    if (d.text[t - 3] == '%') {
      d.textLength = 1;
      if (mode_ == Mode::Undecided) mode_ = Mode::Positional;
      // A sequential format ignores the number: the directive takes the next argument.
      if (mode_ == Mode::Positional) d.argument = number;
    } else if (d.text[t - 3] == '*') {
      d.textLength -= 2;
      if (mode_ == Mode::Positional) {
        (afterDot ? d.precisionSource : d.widthSource) = Source::Positional;
        (afterDot ? d.precisionArgument : d.widthArgument) = number;
      }
    }
  }

  const KSArg* slot(uint32_t index) const { return index < arguments_.count ? &arguments_.args[index] : nullptr; }

  static bool consumes(uint8_t kind) { return kind >= kInteger && kind <= kObject; }

  void substituteSequential(const Directive& d) {
    const KSArg* width = d.widthSource == Source::Sequential ? slot(next_++) : nullptr;
    const KSArg* precision = d.precisionSource == Source::Sequential ? slot(next_++) : nullptr;
    const KSArg* value = consumes(d.kind) ? slot(next_++) : nullptr;
    substitute(d, width, precision, value);
  }

  void substitutePositional(const Directive& d) {
    const KSArg* width = d.widthSource == Source::Positional ? slot(d.widthArgument - 1u) : nullptr;
    const KSArg* precision = d.precisionSource == Source::Positional ? slot(d.precisionArgument - 1u) : nullptr;
    const KSArg* value = d.argument ? slot(d.argument - 1u) : nullptr;
    substitute(d, width, precision, value);
  }

  // Fills in a width or precision taken from an argument; false when the
  // argument is missing or no integer.
  bool resolveStar(Source source, const KSArg* arg, bool isWidth, Conversion& c) {
    if (source == Source::None) return true;
    SlotView v = viewOf(arg);
    if (source == Source::Dangling || !v.isInteger()) return false;
    uint64_t bits = bitsOf(v);
    int64_t n = v.cls == SlotView::Unsigned && bits > uint64_t(INT64_MAX) ? widest : static_cast<int64_t>(bits);
    if (source == Source::Positional) {
      n = clampWidth(n);
    } else if (n < 0) {
      // As the C formatter reads '*': a negative width left-justifies, a
      // negative precision is no precision.
      if (!isWidth) {
        c.hasPrecision = false;
        return true;
      }
      c.addFlag('-');
      n = n == INT64_MIN ? widest : clampWidth(-n);
    } else {
      n = clampWidth(n);
    }
    (isWidth ? c.width : c.precision) = n;
    return true;
  }

  void substitute(const Directive& d, const KSArg* widthArg, const KSArg* precisionArg, const KSArg* valueArg) {
    switch (d.kind) {
      case kText:
        appendVerbatim(d);
        return;
      case kCount:
        return;  // writes nothing anywhere
      case kObject:
        appendObject(valueArg);
        return;
      default:
        break;
    }
    Conversion c;
    if (!parseConversion(d, c) || c.widthStar != (d.widthSource != Source::None) ||
        c.precisionStar != (d.precisionSource != Source::None)) {
      appendVerbatim(d);
      return;
    }
    if (d.kind == kLiteral) {
      sink_.appendInternalBytes("%", 1);
      return;
    }
    if (!resolveStar(d.widthSource, widthArg, true, c) || !resolveStar(d.precisionSource, precisionArg, false, c))
      return;
    SlotView v = viewOf(valueArg);
    switch (d.kind) {
      case kInteger:
        appendInteger(c, v);
        break;
      case kCString:
        appendCString(c, v);
        break;
      case kReal:
        appendReal(c, v);
        break;
      case kPointer:
        appendPointer(c, v);
        break;
      default:
        break;
    }
  }

  // Writes "%<flags><width>.<precision><length><conversion>" into spec.
  static void buildSpec(const Conversion& c, const char* length, char conversion, char* spec) {
    char* p = spec;
    *p++ = '%';
    for (uint32_t i = 0; i < c.flagCount; i++) *p++ = c.flags[i];
    if (c.hasWidth) p += snprintf(p, 12, "%u", static_cast<unsigned>(c.width));
    if (c.hasPrecision) p += snprintf(p, 13, ".%u", static_cast<unsigned>(c.precision));
    while (*length) *p++ = *length++;
    *p++ = conversion;
    *p = '\0';
  }

  void appendInteger(Conversion& c, const SlotView& v) {
    if (!v.isInteger() && !v.isAddress()) return;
    uint64_t bits = bitsOf(v);
    // At the argument's own width, or the wider one the directive names;
    // h and hh narrow as the C formatter would.
    uint32_t width = v.isAddress() ? 64 : v.bits;
    if (c.lengthBits == 64 && width < 64) width = 64;
    if (c.lengthBits == 16 || c.lengthBits == 8) width = c.lengthBits;
    char spec[48];
    auto put = [this](const char* out, uint32_t length) { sink_.appendCString(out, length); };
    if (c.conversion == 'c') {
      c.dropFlag('#');
      c.dropFlag('0');
      c.hasPrecision = false;
      buildSpec(c, "", 'c', spec);
      printC(spec, static_cast<int>(static_cast<unsigned char>(bits)), put);
    } else if (c.conversion == 'd' || c.conversion == 'i') {
      c.dropFlag('#');
      int64_t value = static_cast<int64_t>(bits);
      if (width == 32) value = static_cast<int32_t>(bits);
      if (width == 16) value = static_cast<int16_t>(bits);
      if (width == 8) value = static_cast<int8_t>(bits);
      if (isPlain(c)) {
        appendDecimal(value);
        return;
      }
      buildSpec(c, "ll", c.conversion, spec);
      printC(spec, static_cast<long long>(value), put);
    } else {
      uint64_t value = bits;
      if (width == 32) value = static_cast<uint32_t>(bits);
      if (width == 16) value = static_cast<uint16_t>(bits);
      if (width == 8) value = static_cast<uint8_t>(bits);
      if (c.conversion == 'u' && isPlain(c)) {
        appendDecimal(value);
        return;
      }
      buildSpec(c, "ll", c.conversion, spec);
      printC(spec, static_cast<unsigned long long>(value), put);
    }
  }

  // Without flags, width or precision a number is its digits and a C
  // string its bytes, which need no trip through the C formatter.
  static bool isPlain(const Conversion& c) { return c.flagCount == 0 && !c.hasWidth && !c.hasPrecision; }

  template <class Integer>
  void appendDecimal(Integer value) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    sink_.appendInternalBytes(digits, static_cast<uint32_t>(end - digits));
  }

  void appendCString(Conversion& c, const SlotView& v) {
    if (v.cls != SlotView::CString) return;
    const char* text = ArgReader{*v.arg}.as<const char*>();
    if (text && isPlain(c)) {
      size_t length = strlen(text);
      sink_.appendCString(text, length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length));
      return;
    }
    c.dropFlag('#');
    c.dropFlag('0');
    char spec[48];
    buildSpec(c, "", 's', spec);
    // As the C library: a null string is "(null)", or nothing when the
    // precision would cut that text short.
    const char* shown = text ? text : c.hasPrecision && c.precision >= 0 && c.precision < 6 ? "" : "(null)";
    printC(spec, shown, [this](const char* out, uint32_t length) { sink_.appendCString(out, length); });
  }

  void appendPointer(Conversion& c, const SlotView& v) {
    if (!v.isAddress() && !(v.isInteger() && v.bits == 64)) return;
    const void* address = ks::pointerFromBits(static_cast<uintptr_t>(bitsOf(v)));
    // The C library's own %p: its sign, blank and zero flags and its
    // precision apply to the digits after "0x".
    c.dropFlag('#');
    char spec[48];
    buildSpec(c, "", 'p', spec);
    printC(spec, address, [this](const char* out, uint32_t length) { sink_.appendCString(out, length); });
  }

  void appendReal(Conversion& c, const SlotView& v) {
    char spec[48];
    auto put = [this](const char* out, uint32_t length) {
      const char* dot = locale_ ? static_cast<const char*>(memchr(out, '.', length)) : nullptr;
      unichar separator = dot ? decimalSeparator() : 0;
      if (!separator) {
        sink_.appendCString(out, length);
        return;
      }
      uint32_t before = static_cast<uint32_t>(dot - out);
      sink_.appendCString(out, before);
      sink_.appendCharacters(&separator, 1);
      sink_.appendCString(dot + 1, length - before - 1);
    };
    if (v.cls == SlotView::LongReal) {
      buildSpec(c, "L", c.conversion, spec);
      printC(spec, ArgReader{*v.arg}.as<long double>(), put);
    } else if (v.cls == SlotView::Real) {
      double value = ArgReader{*v.arg}.real();
      uint32_t length;
      if (c.conversion == 'f' && !c.flagCount && !c.hasWidth && !c.hasPrecision && fixedSix(value, spec, &length)) {
        put(spec, length);
        return;
      }
      buildSpec(c, "", c.conversion, spec);
      printC(spec, value, put);
    }
  }

  // The first character of the locale's decimal separator; 0 for none.
  unichar decimalSeparator() {
    id value = ks::send<id>(locale_, ks::sel<"objectForKey:">(), ks::str<"KSDecimalSeparator">());
    if (!value || !ks::rootFace(value)->isKindOfClass(KSString::class_())) return 0;
    // Unchecked: the object said it is a string, and a proxy standing for
    // one says so without being one.
    auto* text = ks::asUnchecked<KSString>(value);
    return text->length() ? text->characterAtIndex(0) : 0;
  }

  void appendObject(const KSArg* arg) {
    SlotView v = viewOf(arg);
    if (v.cls != SlotView::Object) return;
    id object = ArgReader{*v.arg}.object();
    if (!object) {
      sink_.appendInternalBytes("*nil*", 5);
      return;
    }
    SEL withLocale = ks::sel<"descriptionWithLocale:">();
    KSString* text = ks::send<BOOL>(object, ks::sel<"respondsToSelector:">(), withLocale)
                         ? ks::send<KSString*>(object, withLocale, locale_)
                         : ks::send<KSString*>(object, ks::sel<"description">());
    sink_.appendString(text);
  }

  FormatSink& sink_;
  const Char* format_;
  uint32_t length_;
  id locale_;
  KSArgList arguments_;
  Mode mode_ = Mode::Undecided;
  uint32_t written_ = 0;  // the format is appended up to here
  uint32_t next_ = 0;     // the next argument of a sequential format
  Directive records_[mostRecords];
  uint32_t recordCount_ = 0;
};

template <class Char>
void runEngine(FormatSink& sink, const Char* format, uint32_t length, id locale, KSArgList arguments) {
  Engine<Char>(sink, format, length, locale, arguments).run();
}

}  // namespace

void formatInto(FormatSink& sink, KSString* format, id locale, KSArgList arguments) {
  if (!format) return;
  uint32_t length = format->length();
  // The engine reads 8-bit formats as unsigned bytes (the same memory).
  if (const char* bytes = format->_fastCStringContents()) {
    runEngine(sink, reinterpret_cast<const unsigned char*>(bytes), length, locale, arguments);
    return;
  }
  ScratchBuffer<unichar, 256> characters(length);
  format->getCharacters_range(characters.data(), KSMakeRange(0, length));
  runEngine(sink, characters.data(), length, locale, arguments);
}

void formatCStringInto(FormatSink& sink, const char* format, id locale, KSArgList arguments) {
  if (!format) return;
  size_t length = strlen(format);
  if (length > UINT32_MAX) length = UINT32_MAX;
  // The engine reads 8-bit formats as unsigned bytes (the same memory).
  runEngine(sink, reinterpret_cast<const unsigned char*>(format), static_cast<uint32_t>(length), locale, arguments);
}

KSString* newStringWithFormat(KSString* format, id locale, KSArgList arguments, KSZone* zone) {
  FormatBuffer text;
  formatInto(text, format, locale, arguments);
  return text.newString(zone);
}

}  // namespace ks
