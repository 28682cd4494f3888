// Table and column names as OVSQLExpression writes them: the process-wide
// quoting switch, read once from "OVAdaptorQuotesExternalNames" and then
// changed only by its setter, and the quoting of a dotted name part by part.
// With the empty quote string a name is written exactly as the model holds it.
#include <atomic>

#include "keelson/os/KSScratchBuffer.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"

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

void setUseQuotedExternalNames(Class, SEL, BOOL flag) { quoteNamesSwitch.store(flag ? 1 : 0, std::memory_order_release); }

KSString* externalNameQuoteCharacter(OVSQLExpression* self, SEL) {
  return ks::asClass<OVSQLExpression>(self->getClass())->useQuotedExternalNames() ? str<"\"">() : str<"">();
}

// Each dot-separated part between quotes, empty parts included: every dot
// becomes quote, dot, quote. One pass into one buffer, as this runs for each
// column of each row written.
KSString* sqlStringForSchemaObjectName(OVSQLExpression* self, SEL, KSString* name) {
  KSString* quote = self->externalNameQuoteCharacter();
  uint32_t quoteLength = quote ? quote->length() : 0;
  if (!quoteLength || !name) return name;
  uint32_t length = name->length();
  ks::ScratchBuffer<unichar, 128> in(length);
  if (length) name->getCharacters(in.data());
  uint32_t dots = 0;
  for (uint32_t i = 0; i < length; i++) dots += in[i] == '.';
  ks::ScratchBuffer<unichar, 16> marks(quoteLength);
  quote->getCharacters(marks.data());
  size_t total = length + (static_cast<size_t>(dots) + 1) * 2 * quoteLength;
  ks::ScratchBuffer<unichar, 256> out(total);
  size_t n = 0;
  auto putQuote = [&] {
    for (uint32_t q = 0; q < quoteLength; q++) out[n++] = marks[q];
  };
  putQuote();
  for (uint32_t i = 0; i < length; i++) {
    if (in[i] == '.') {
      putQuote();
      out[n++] = '.';
      putQuote();
    } else {
      out[n++] = in[i];
    }
  }
  putQuote();
  return KSString::class_()->stringWithCharacters_length(out.data(), static_cast<uint32_t>(n));
}

}  // namespace

KS_REGISTER_CATEGORY(OVSQLExpression, Names,
                     {
                         ks::method<externalNameQuoteCharacter>("externalNameQuoteCharacter"),
                         ks::method<sqlStringForSchemaObjectName>("sqlStringForSchemaObjectName:"),
                     },
                     {
                         ks::method<useQuotedExternalNames>("useQuotedExternalNames"),
                         ks::method<setUseQuotedExternalNames>("setUseQuotedExternalNames:"),
                     });
