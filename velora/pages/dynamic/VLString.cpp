// The methods of VLString.
#include "velora/pages/dynamic/VLString.h"


#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "runtime/ks_cast.h"
#include "velora/pages/displaygroup/VLFormatterRepository.h"
#include "velora/pages/dynamic/KSDictionary+CaseInsensitiveKey.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;

KSString* className(Class cls) { return ks::rootFace(ks::classAsObject(cls))->description(); }

VLAssociation* binding(KSDictionary* associations, KSString* key) {
  return associations ? ks::as<VLAssociation>(associations->objectForKey(key)) : nil;
}

VLString* init(VLString* self, SEL, KSString*, KSDictionary* associations, KSArray*) {
  KS_DURING
    id root = ks::sendSuper<id>(&VLString::_obrt_class, self, sel<"initWithName:associations:contentElements:">(),
                                static_cast<KSString*>(nil), static_cast<KSDictionary*>(nil),
                                static_cast<KSArray*>(nil));
    if (!root) ks::raise(KSGenericException, "Superclass initialization.");
    self->_value = KSRetain(binding(associations, VLHTMLValueAttribute));
    if (!self->_value) ks::raise(KSInvalidArgumentException, "no 'value' attribute specified.");
    self->_escapeHTML = KSRetain(associations ? ks::as<VLAssociation>(vl::objectForCaseInsensitiveKey(
                                                    associations, VLHTMLEscapeHTMLAttribute))
                                              : nil);
    self->_dateFormat = KSRetain(binding(associations, VLHTMLDateFormatAttribute));
    self->_numberFormat = KSRetain(binding(associations, VLHTMLNumberFormatAttribute));
    self->_formatter = KSRetain(binding(associations, VLHTMLFormatterAttribute));
    if ((self->_formatter != nil) + (self->_dateFormat != nil) + (self->_numberFormat != nil) > 1)
      ks::raise(KSInvalidArgumentException,
                "%@: only one of 'dateFormat', 'numberFormat' and 'formatter' attributes may be set at one time.",
                className(self->isa));
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLString: %@", localException->reason());
  KS_ENDHANDLER
  return self;
}

void dealloc(VLString* self, SEL cmd) {
  KSRelease(self->_value);
  KSRelease(self->_dateFormat);
  KSRelease(self->_numberFormat);
  KSRelease(self->_escapeHTML);
  KSRelease(self->_formatter);
  ks::sendSuper<void>(&VLString::_obrt_class, self, cmd);
}

KSString* noName(VLString*, SEL) { return nil; }

KSString* description(VLString* self, SEL) {
  return ks::format("<%@ self = 0x%x\nRendering Map, Rendering Strings, Attribute Associations, Dynamic Children : nil>",
                    className(self->isa), static_cast<const void*>(self));
}

// Which default formatter serves a value, by the first of these classes
// it is a kind of: none for a string, a date's, a decimal number's or a
// number's, else none.
enum DefaultKind : uint8_t { kAskValue, kNoFormatter, kDate, kDecimal, kNumber };

// The kind by the classes' order above, isA telling whether the value is
// a kind of a class.
template <class IsA>
DefaultKind defaultKindBy(IsA isA) {
  if (isA(KSString::class_())) return kNoFormatter;
  if (isA(KSCalendarDate::class_())) return kDate;
  if (isA(KSDecimalNumber::class_())) return kDecimal;
  if (isA(KSNumber::class_())) return kNumber;
  return kNoFormatter;
}

DefaultKind defaultKindAsked(KSObject* object) {
  return defaultKindBy([object](Class cls) { return object->isKindOfClass(cls); });
}

// The kind for objects of a class that answers isKindOfClass: as every
// object does, by its class chain: found once per class on each thread
// while the runtime's dispatch is unchanged. kAskValue for any other
// class (a fault among them), whose objects are asked.
DefaultKind defaultKindOfClass(Class cls) {
  thread_local constinit ks::RecentClassAnswers<DefaultKind, 4> answers;
  return answers(cls, [](Class asked) {
    SEL kind = sel<"isKindOfClass:">();
    if (class_lookupMethod(asked, kind) != class_lookupMethod(KSObject::class_(), kind)) return kAskValue;
    return defaultKindBy([asked](Class cls) { return ks::detail::descendsFrom(asked, cls); });
  });
}

KSFormatter* defaultFormatter(id value) {
  if (!value) return nil;
  auto* object = ks::rootFace(value);
  DefaultKind kind = defaultKindOfClass(object->isa);
  if (kind == kAskValue) kind = defaultKindAsked(object);
  auto* repository = VLFormatterRepository::class_();
  switch (kind) {
    case kDate:
      return ks::as<KSFormatter>(repository->dateFormatterForFormatString(str<"%Y/%m/%d">()));
    case kDecimal:
      return ks::as<KSFormatter>(repository->numberFormatterForFormatString(str<"#,##0.00;-(#,##0.00)">()));
    case kNumber:
      return ks::as<KSFormatter>(repository->numberFormatterForFormatString(str<"0">()));
    default:
      return nil;
  }
}

KSFormatter* formatterFor(VLString* self, SEL, id component, id value) {
  if (self->_formatter) return ks::as<KSFormatter>(self->_formatter->valueInComponent(component));
  if (self->_dateFormat)
    if (auto* format = ks::as<KSString>(self->_dateFormat->valueInComponent(component)))
      return ks::as<KSFormatter>(VLFormatterRepository::class_()->dateFormatterForFormatString(format));
  if (self->_numberFormat)
    if (auto* format = ks::as<KSString>(self->_numberFormat->valueInComponent(component)))
      return ks::as<KSFormatter>(VLFormatterRepository::class_()->numberFormatterForFormatString(format));
  return defaultFormatter(value);
}

// Formatters are shared by every thread, and not all of them may format
// two values at once.
KSString* formatted(KSFormatter* formatter, id value) {
  formatter->lock();
  KSString* text = nil;
  KS_DURING
    text = formatter->stringForObjectValue(value);
  KS_HANDLER
    formatter->unlock();
    localException->raise();
  KS_ENDHANDLER
  formatter->unlock();
  return text;
}

// Writes the text the formatter makes of value into the response as
// appendContentHTMLString: would, without a string made for it, where the
// number formatter writes it as bytes (an integer through the format "0"
// and the like) and the response takes them so; else answers the text as a
// string, or nil when it made none. The bytes' road raises nothing, so the
// lock needs no handler there.
bool appendedAsBytes(KSFormatter* formatter, id value, VLResponse* response, KSString** text) {
  if (formatter->isa != KSNumberFormatter::class_()) return false;  // spares the lock of any other
  char bytes[64];
  formatter->lock();
  int length = ks::numberformat::integerTextBytes(formatter, value, bytes, sizeof bytes);
  formatter->unlock();
  if (length < 0) return false;
  if (vl::appendEscapedTextBytes(response, bytes, static_cast<uint32_t>(length))) return true;
  *text = KSString::class_()->stringWithCString_length(bytes, static_cast<uint32_t>(length));
  return false;
}

// Whether VLString chooses formatters with the method here.
ks::KeptClassCheck choiceHere;

// Whether the element is a VLString whose class chooses them so.
bool choosesAsHere(VLString* self) {
  Class cls = VLString::class_();
  if (self->isa != cls) return false;
  return choiceHere([cls] {
    return ks::answersWith(cls, {{sel<"formatterForComponent:value:">(), reinterpret_cast<IMP>(&formatterFor)}});
  });
}

// Whether the class of a string answers isKindOfClass: as every object
// does, by its class chain, so that it answers YES for KSString: found once
// per class on each thread while the runtime's dispatch is unchanged.
bool kindByChain(KSString* string) {
  thread_local constinit ks::RecentClassAnswers<bool, 4> answers;
  return answers(string->isa, [](Class asked) {
    SEL kind = sel<"isKindOfClass:">();
    return class_lookupMethod(asked, kind) == class_lookupMethod(KSObject::class_(), kind);
  });
}

// Whether no formatter applies to value, found without the sends: the
// element binds no formatter and chooses as VLString does, whose default
// for a string is none, and value is a string.
bool plainString(VLString* self, id value) {
  if (self->_formatter || self->_dateFormat || self->_numberFormat || !choosesAsHere(self)) return false;
  KSString* string = ks::asIfInstance<KSString>(value);
  return string && kindByChain(string);
}

void appendToResponse(VLString* self, SEL, VLResponse* response, VLContext* context) {
  if (vl::isFromClientComponentIn(context)) return;
  id component = reinterpret_cast<id>(context->component());
  id value = self->_value->valueInComponent(component);
  KSString* text = nil;
  if (!plainString(self, value))
    if (KSFormatter* formatter = self->formatterForComponent_value(component, value)) {
      // Escaped with no condition to ask, the text may go as bytes.
      if (!self->_escapeHTML && appendedAsBytes(formatter, value, response, &text)) return;
      if (!text) text = formatted(formatter, value);
    }
  if (!text && value) text = ks::rootFace(value)->description();
  if (!text) return;
  if (!self->_escapeHTML || self->_evaluateCondition_inContext(self->_escapeHTML, context))
    response->appendContentHTMLString(text);
  else
    response->appendContentString(text);
}

BOOL yes(Class, SEL) { return YES; }
BOOL takesNothing(VLString*, SEL, KSString*, char*) { return NO; }

}  // namespace

KS_CLASS_DEFINITION(VLString, VLHTMLDynamicElement);
KS_REGISTER_CLASS(VLString,
                  {ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
                   ks::method<noName>("elementName"), ks::method<description>("description"),
                   ks::method<formatterFor>("formatterForComponent:value:"),
                   ks::method<appendToResponse>("appendToResponse:inContext:"),
                   ks::method<takesNothing>("appendStringAtLeft:withMapping:"),
                   ks::method<takesNothing>("appendStringAtRight:withMapping:")},
                  {ks::method<yes>("hasVeloraAssociations")});
