// KSArray's text form (its description) and its property-list files:
// writing the text with a final newline, reading files back through the
// property-list reader. A read answers a collection of the receiver's side
// of the cluster, or nil; the receiver is freed in every case.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSPropertyListText.h"
#include "keelson/text/KSConstantString.h"

namespace {

KSString* descriptionWithLocaleIndent(KSArray* self, SEL, id locale, uint32_t level) {
  ks::plist::TwoForms text("(", level);
  for (uint32_t i = 0, n = self->count(); i < n; i++) {
    text.startEntry();
    text.add(ks::plist::elementText(self->objectAtIndex(i), locale, level));
    text.endEntry(i + 1 < n ? ", " : "", i + 1 < n ? ", \n" : "\n");
  }
  return text.finish(")", ")");
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, PropertyList,
                     {
                         ks::method<descriptionWithLocaleIndent>("descriptionWithLocale:indent:"),
                         ks::method<ks::plist::descriptionWithLocale<KSArray>>("descriptionWithLocale:"),
                         ks::method<ks::plist::description<KSArray>>("description"),
                         ks::method<ks::plist::stringToWrite<KSArray>>("_stringToWrite"),
                         ks::method<ks::plist::writeToFile<KSArray>>("writeToFile:atomically:"),
                         ks::method<ks::plist::writeToURL<KSArray>>("writeToURL:atomically:"),
                         ks::method<ks::plist::initWithData<KSArray>>("_initWithData:"),
                         ks::method<ks::plist::initWithContentsOfFile<KSArray, false>>("initWithContentsOfFile:"),
                         ks::method<ks::plist::initWithContentsOfURL<KSArray, false>>("initWithContentsOfURL:"),
                     },
                     {
                         ks::method<ks::plist::withContentsOfFile<KSArray>>("arrayWithContentsOfFile:"),
                         ks::method<ks::plist::withContentsOfURL<KSArray>>("arrayWithContentsOfURL:"),
                     });

// Only the top level of what a mutable reader answers is mutable.
KS_REGISTER_CATEGORY(KSMutableArray, PropertyList,
                     {
                         ks::method<ks::plist::initWithContentsOfFile<KSArray, true>>("initWithContentsOfFile:"),
                         ks::method<ks::plist::initWithContentsOfURL<KSArray, true>>("initWithContentsOfURL:"),
                     });
