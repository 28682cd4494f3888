// Table and column names as OVSQLExpression writes them: the process-wide
// quoting switch, read once from "OVAdaptorQuotesExternalNames" and then
// changed only by its setter, and the quoting of a dotted name part by part.
// With the empty quote string a name is written exactly as the model holds it.
#include <atomic>
#include <cstring>

#include "keelson/os/KSScratchBuffer.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"
#include "ovaccess/model/OVModelChangeCount.h"

namespace {

using ks::str;

// -1 until first read, else 0 or 1.
std::atomic<int> quoteNamesSwitch{-1};

BOOL useQuotedExternalNames(Class, SEL) {
  int state = quoteNamesSwitch.load(std::memory_order_acquire);
  if (state < 0) {
    state = KSUserDefaults::class_()->standardUserDefaults()->boolForKey(str<"OVAdaptorQuotesExternalNames">()) ? 1 : 0;
    int unset = -1;
    if (!quoteNamesSwitch.compare_exchange_strong(unset, state, std::memory_order_acq_rel)) state = unset;
  }
  return state ? YES : NO;
}

// Every name written from now on changes: texts made before are stale,
// which the count says once the switch is stored.
void setUseQuotedExternalNames(Class, SEL, BOOL flag) {
  quoteNamesSwitch.store(flag ? 1 : 0, std::memory_order_release);
  ov::noteModelChange();
}

KSString* externalNameQuoteCharacter(OVSQLExpression* self, SEL) {
  return ks::asClass<OVSQLExpression>(self->getClass())->useQuotedExternalNames() ? str<"\"">() : str<"">();
}

// Writes in with each dot-separated part between quotes, empty parts
// included: every dot becomes quote, dot, quote. A quote inside a name is
// written twice, so that it stays part of the name rather than ending it.
// Whether the quote begins at in[i].
template <class Unit>
bool isQuoteAt(const Unit* in, uint32_t length, uint32_t i, const Unit* marks, uint32_t quoteLength) {
  if (quoteLength == 0 || length - i < quoteLength) return false;
  for (uint32_t q = 0; q < quoteLength; q++) {
    if (in[i + q] != marks[q]) return false;
  }
  return true;
}

template <class Unit>
void quoteParts(const Unit* in, uint32_t length, const Unit* marks, uint32_t quoteLength, Unit* out, size_t& n) {
  auto putQuote = [&] {
    for (uint32_t q = 0; q < quoteLength; q++) out[n++] = marks[q];
  };
  putQuote();
  for (uint32_t i = 0; i < length; i++) {
    if (in[i] == '.') {
      putQuote();
      out[n++] = '.';
      putQuote();
    } else if (isQuoteAt(in, length, i, marks, quoteLength)) {
      putQuote();
      putQuote();
      i += quoteLength - 1;
    } else {
      out[n++] = in[i];
    }
  }
  putQuote();
}

template <class Unit>
size_t quotedLength(const Unit* in, uint32_t length, const Unit* marks, uint32_t quoteLength) {
  size_t dots = 0, quotes = 0;
  for (uint32_t i = 0; i < length; i++) {
    if (in[i] == '.') {
      dots++;
    } else if (isQuoteAt(in, length, i, marks, quoteLength)) {
      quotes++;
      i += quoteLength - 1;
    }
  }
  return length + (dots + 1) * 2 * quoteLength + quotes * quoteLength;
}

// Names and quotes are nearly always 8-bit: their bytes, in the internal
// encoding where '.' is itself, are quoted without widening either.
KSString* quotedEightBit(const char* in, uint32_t length, const char* marks, uint32_t quoteLength) {
  ks::ScratchBuffer<char, 256> out(quotedLength(in, length, marks, quoteLength));
  size_t n = 0;
  quoteParts(in, length, marks, quoteLength, out.data(), n);
  return KSString::class_()->stringWithCString_length(out.data(), static_cast<uint32_t>(n));
}

// One pass into one buffer, as this runs for each column of each row written.
KSString* quotedName(KSString* name, KSString* quote) {
  uint32_t quoteLength = quote ? quote->length() : 0;
  if (!quoteLength || !name) return name;
  uint32_t length = name->length();
  const char* nameBytes = name->_fastCStringContents();
  const char* quoteBytes = nameBytes ? quote->_fastCStringContents() : nullptr;
  if (quoteBytes) return quotedEightBit(nameBytes, length, quoteBytes, quoteLength);
  ks::ScratchBuffer<unichar, 128> in(length);
  if (length) name->getCharacters(in.data());
  ks::ScratchBuffer<unichar, 16> marks(quoteLength);
  quote->getCharacters(marks.data());
  ks::ScratchBuffer<unichar, 256> out(quotedLength(in.data(), length, marks.data(), quoteLength));
  size_t n = 0;
  quoteParts(in.data(), length, marks.data(), quoteLength, out.data(), n);
  return KSString::class_()->stringWithCharacters_length(out.data(), static_cast<uint32_t>(n));
}

KSString* sqlStringForSchemaObjectName(OVSQLExpression* self, SEL, KSString* name) {
  return quotedName(name, self->externalNameQuoteCharacter());
}

}  // namespace

bool ov::sqlWritesNamesAsTheBase(OVSQLExpression* expression) {
  return class_lookupMethod(expression->isa, ks::sel<"sqlStringForSchemaObjectName:">()) ==
         reinterpret_cast<IMP>(sqlStringForSchemaObjectName);
}

ov::SQLNameQuote::SQLNameQuote(KSString* quote)
    : quote(quote), length(quote ? quote->length() : 0), bytes(length ? quote->_fastCStringContents() : nullptr) {}

// An 8-bit name, the usual kind, is quoted in a buffer on the stack and
// appended at once; any other is what quotedName makes.
void ov::sqlAppendSchemaObjectName(ks::FormatBuffer& text, KSString* name, const SQLNameQuote& quote) {
  if (!quote.length || !name) {
    text.appendString(name);
    return;
  }
  const char* nameBytes = quote.bytes ? name->_fastCStringContents() : nullptr;
  if (!nameBytes) {
    text.appendString(quotedName(name, quote.quote));
    return;
  }
  uint32_t length = name->length();
  ks::ScratchBuffer<char, 256> out(quotedLength(nameBytes, length, quote.bytes, quote.length));
  size_t n = 0;
  if (std::memchr(nameBytes, '.', length) || std::memchr(nameBytes, quote.bytes[0], length)) {
    quoteParts(nameBytes, length, quote.bytes, quote.length, out.data(), n);
  } else {
    std::memcpy(out.data(), quote.bytes, quote.length);
    std::memcpy(out.data() + quote.length, nameBytes, length);
    std::memcpy(out.data() + quote.length + length, quote.bytes, quote.length);
    n = length + 2 * size_t(quote.length);
  }
  text.appendInternalBytes(out.data(), static_cast<uint32_t>(n));
}

KS_REGISTER_CATEGORY(OVSQLExpression, Names,
                     {
                         ks::method<externalNameQuoteCharacter>("externalNameQuoteCharacter"),
                         ks::method<sqlStringForSchemaObjectName>("sqlStringForSchemaObjectName:"),
                     },
                     {
                         ks::method<useQuotedExternalNames>("useQuotedExternalNames"),
                         ks::method<setUseQuotedExternalNames>("setUseQuotedExternalNames:"),
                     });
