// Statement pieces joined by copying their text into one buffer: the format
// engine would ask every piece whether it writes itself with a locale, which
// costs more than the copy for the few pieces of a statement. The buffer
// keeps 8-bit pieces as bytes, so a statement of names and keywords is never
// widened to characters and back.
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/_OVSQLExpressionSupport.h"

namespace {

// The format engine writes a nil object so.
KSString* shown(KSString* piece) { return piece ? piece : ks::str<"*nil*">(); }

void fill(ks::FormatBuffer& text, std::initializer_list<KSString*> pieces) {
  for (KSString* piece : pieces) text.appendString(shown(piece));
}

}  // namespace

namespace ov {

KSString* sqlJoined(std::initializer_list<KSString*> pieces) {
  ks::FormatBuffer text;
  fill(text, pieces);
  return text.newString(nullptr)->autorelease();
}

KSMutableString* sqlJoinedMutable(std::initializer_list<KSString*> pieces) {
  ks::FormatBuffer text;
  fill(text, pieces);
  return sqlNewMutableString(text)->autorelease();
}

void sqlAppend(KSMutableString* text, std::initializer_list<KSString*> pieces) {
  if (pieces.size() == 1) {
    text->appendString(shown(*pieces.begin()));
    return;
  }
  ks::FormatBuffer joined;
  fill(joined, pieces);
  KSString* made = joined.newString(nullptr);
  text->appendString(made);
  KSRelease(made);
}

KSMutableString* sqlNewMutableString(const ks::FormatBuffer& text) {
  if (text.length() == 0) return KSMutableString::class_()->alloc()->init();
  KSString* made = text.newString(nullptr);
  auto* string = ks::asUnchecked<KSMutableString>(KSMutableString::class_()->alloc()->initWithString(made));
  KSRelease(made);
  return string;
}

}  // namespace ov
