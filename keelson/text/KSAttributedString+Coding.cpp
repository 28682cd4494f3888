// Archiving of attributed strings: the string, then for each longest run a
// dictionary number and the run's length ("iI"), the dictionary itself
// following only the first time its number appears. Numbers start at 1 and
// each new one is the next; the reader holds an archive to exactly that and
// to runs that stay inside the string, and refuses anything else.
#include <vector>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypedStream.h"
#include "keelson/text/KSConcreteAttributedString.h"

namespace {

using ks::sel;

void encodeWithCoder(KSAttributedString* self, SEL, KSCoder* coder) {
  KSString* string = self->string();
  coder->encodeObject(string);
  uint32_t length = string->length();
  if (length == 0) return;
  // Numbers by equality: equal dictionaries of different runs share one.
  KSMapTable* numbers = KSCreateMapTable(KSNonRetainedObjectMapKeyCallBacks, KSIntMapValueCallBacks, 8);
  ks::Undo free([numbers] { KSFreeMapTable(numbers); });
  int32_t next = 1;
  for (uint32_t p = 0; p < length;) {
    KSRange run;
    KSDictionary* d = self->attributesAtIndex_longestEffectiveRange_inRange(p, &run, KSMakeRange(p, length - p));
    int32_t number = int32_t(reinterpret_cast<intptr_t>(KSMapGet(numbers, d)));
    bool first = number == 0;
    if (first) {
      number = next++;
      KSMapInsert(numbers, d, reinterpret_cast<const void*>(intptr_t(number)));
    }
    coder->encodeValuesOfObrtTypes("iI", &number, &run.length);
    if (first) coder->encodeObject(d);
    p += run.length;
  }
}

[[noreturn]] void refuse(KSMutableAttributedString* string, const char* what, int32_t number, uint32_t length,
                         uint32_t at, uint32_t total) {
  ks::raise(KSInconsistentArchiveException,
            "*** %s: %s (dictionary %d, run length %u at position %u of %u) in an archived attributed string",
            string->isa->name, what, number, length, at, total);
}

}  // namespace

extern "C" BOOL _KSReadMutableAttributedStringWithCoder(KSCoder* coder, KSMutableAttributedString* string) {
  id text = coder->decodeObject();
  if (!text || !ks::rootFace(text)->isKindOfClass(__KSStringClass))
    refuse(string, "the text is not a string", 0, 0, 0, 0);
  string->replaceCharactersInRange_withString(KSMakeRange(0, 0), ks::as<KSString>(text));
  uint32_t length = string->length();
  if (length == 0) return YES;
  // Slot n - 1 holds dictionary n as an owned attribute dictionary; a new
  // number is always the next one, so the table grows by one at a time and
  // never beyond the runs read.
  std::vector<KSDictionary*> slots;
  ks::Undo release([&slots] {
    for (KSDictionary* d : slots) KSRelease(d);
  });
  for (uint32_t p = 0; p < length;) {
    int32_t number = 0;
    uint32_t runLength = 0;
    coder->decodeValuesOfObrtTypes("iI", &number, &runLength);
    if (number < 1 || uint32_t(number) > slots.size() + 1)
      refuse(string, "dictionary number out of order", number, runLength, p, length);
    if (runLength < 1 || runLength > length - p)
      refuse(string, "run outside the string", number, runLength, p, length);
    if (uint32_t(number) == slots.size() + 1) {
      id d = coder->decodeObject();
      if (!d || !ks::rootFace(d)->isKindOfClass(__KSDictionaryClass))
        refuse(string, "attributes that are not a dictionary", number, runLength, p, length);
      slots.push_back(ks::newAttributeDictionary(ks::as<KSDictionary>(d)));
    }
    string->setAttributes_range(slots[uint32_t(number) - 1], KSMakeRange(p, runLength));
    p += runLength;
  }
  return YES;
}

namespace {

// Read into a mutable string first, then made immutable from it.
id initWithCoder(KSAttributedString* self, SEL, KSCoder* coder) {
  KSMutableAttributedString* read = KSMutableAttributedString::class_()->alloc()->init();
  ks::Undo release([read] { read->release(); });
  {
    ks::FreeReceiverOnRaise free(self);
    _KSReadMutableAttributedStringWithCoder(coder, read);
    free.dismiss();
  }
  return self->initWithAttributedString(read);
}

}  // namespace

KS_REGISTER_CATEGORY(KSAttributedString, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
