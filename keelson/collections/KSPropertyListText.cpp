// The text of one element of a collection written as a property list, and
// the builder of the one-line and several-line forms. The one-line form is
// dropped as soon as it cannot stay within the limit.
#include "keelson/collections/KSPropertyListText.h"

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSPropertyListParser.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace ks::plist {

KSString* elementText(id object, id locale, uint32_t level) {
  KSObject* o = ks::rootFace(object);
  if (o->isKindOfClass(KSString::class_())) return ks::as<KSString>(object)->_stringRepresentation();
  if (o->respondsToSelector(ks::sel<"descriptionWithLocale:indent:">()))
    return ks::send<KSString*>(object, ks::sel<"descriptionWithLocale:indent:">(), locale, level + 1);
  if (o->respondsToSelector(ks::sel<"descriptionWithLocale:">()))
    return ks::send<KSString*>(object, ks::sel<"descriptionWithLocale:">(), locale);
  return o->description();
}

KSString* withFinalNewline(KSString* text) {
  uint32_t length = text->length();
  if (length && text->characterAtIndex(length - 1) == '\n') return text;
  if (text->isKindOfClass(KSMutableString::class_())) {
    ks::as<KSMutableString>(text)->appendString(ks::str<"\n">());
    return text;
  }
  return text->stringByAppendingString(ks::str<"\n">());
}

id collectionFromData(KSObject* receiver, KSData* data, Class kind, bool mutableResult) {
  KSZone* zone = receiver->zone();
  receiver->dealloc();
  id parsed = data ? _KSParseObjectFromASCIIPropertyListOrSerialization(data) : nil;
  if (!parsed || !ks::rootFace(parsed)->isKindOfClass(kind)) return nil;
  KSObject* collection = ks::rootFace(parsed);
  return mutableResult ? collection->mutableCopyWithZone(zone) : collection->copyWithZone(zone);
}

TwoForms::TwoForms(const char* open, uint32_t level)
    : oneLine_(KSMutableString::class_()->stringWithCapacity(kOneLineLimit)),
      lines_(KSMutableString::class_()->stringWithCapacity(256)),
      level_(level) {
  oneLine_->appendString(KSString::class_()->stringWithCString(open));
  lines_->appendString(KSString::class_()->stringWithCString(open));
  lines_->appendString(ks::str<"\n">());
}

void TwoForms::startEntry() { lines_->appendString(_KSIndentSpace(level_ + 1)); }

void TwoForms::add(KSString* piece) {
  if (oneLine_ && oneLine_->length() + piece->length() > kOneLineLimit) oneLine_ = nullptr;
  if (oneLine_) oneLine_->appendString(piece);
  lines_->appendString(piece);
}

void TwoForms::endEntry(const char* oneLineSeparator, const char* lineEnd) {
  if (oneLine_) oneLine_->appendString(KSString::class_()->stringWithCString(oneLineSeparator));
  lines_->appendString(KSString::class_()->stringWithCString(lineEnd));
}

KSString* TwoForms::finish(const char* oneLineTail, const char* close) {
  if (oneLine_) {
    oneLine_->appendString(KSString::class_()->stringWithCString(oneLineTail));
    if (oneLine_->length() <= kOneLineLimit) return oneLine_;
  }
  lines_->appendString(_KSIndentSpace(level_));
  lines_->appendString(KSString::class_()->stringWithCString(close));
  return lines_;
}

}  // namespace ks::plist
