// The methods of VLRepetition.
#include "velora/pages/dynamic/VLRepetition.h"

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/templates/VLHTMLStaticForm.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"

KSString* vl::elementIDComponentForText(KSString* text) {
  const char* bytes = text->UTF8String();
  std::string out;
  for (const char* p = bytes; *p; p++) {
    auto c = static_cast<unsigned char>(*p);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.size() == static_cast<size_t>(text->length()) && out == bytes) return text;
  return KSString::class_()->stringWithCString_length(out.data(), static_cast<uint32_t>(out.size()));
}

namespace {

using ks::sel;
using Repetition = VLRepetition;

id initWithTemplate(Repetition* self, SEL, KSString* name, KSDictionary* associations, VLElement* contents) {
  KSArray* content = contents ? KSArray::class_()->arrayWithObject(contents) : nil;
  return ks::send<id>(self, sel<"initWithName:associations:contentElements:">(), name, associations, content);
}

VLAssociation* binding(KSDictionary* associations, KSString* key) {
  return associations ? ks::as<VLAssociation>(associations->objectForKey(key)) : nil;
}

id init(Repetition* self, SEL, KSString* name, KSDictionary* associations, KSArray* content) {
  KS_DURING
    id root = ks::sendSuper<id>(&Repetition::_obrt_class, self, sel<"initWithName:associations:template:">(), name,
                                static_cast<KSDictionary*>(nil), static_cast<VLElement*>(nil));
    if (!root) ks::raise(KSGenericException, "Superclass initialization.");
    self->_list = KSRetain(binding(associations, VLHTMLListAttribute));
    self->_item = KSRetain(binding(associations, VLHTMLItemAttribute));
    self->_identifier = KSRetain(binding(associations, VLHTMLIdentifierAttribute));
    self->_count = KSRetain(binding(associations, VLHTMLCountAttribute));
    self->_index = KSRetain(binding(associations, VLHTMLIndexAttribute));
    if (!self->_list && !self->_count) ks::raise(KSInvalidArgumentException, "Missing 'list' or 'count' attribute.");
    if (self->_list && !self->_item)
      ks::raise(KSInvalidArgumentException, "Missing 'item' attribute with 'list' attribute.");
    if (self->_list && self->_count)
      ks::raise(KSInvalidArgumentException, "Illegal use of 'count' attribute with 'list' attribute.");
    if (self->_count && (self->_item || self->_identifier))
      ks::raise(KSInvalidArgumentException,
                "Illegal use of 'list', 'item', or 'identifier' attributes with 'count' attribute.");
    if (self->_item && !self->_item->isValueSettable())
      ks::raise(KSInvalidArgumentException, "Illegal read-only 'item' attribute.");
    if (self->_index && !self->_index->isValueSettable())
      ks::raise(KSInvalidArgumentException, "Illegal read-only 'index' attribute.");
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLRepetition: %@", localException->reason());
  KS_ENDHANDLER
  self->_childrenGroup = ks::as<VLHTMLStaticGroup>(VLHTMLStaticGroup::class_()->alloc())->initWithContentElements(content);
  return self;
}

void dealloc(Repetition* self, SEL cmd) {
  KSRelease(self->_list);
  KSRelease(self->_item);
  KSRelease(self->_identifier);
  KSRelease(self->_count);
  KSRelease(self->_index);
  KSRelease(self->_childrenGroup);
  ks::sendSuper<void>(&Repetition::_obrt_class, self, cmd);
}

KSString* description(Repetition* self, SEL cmd) {
  KSString* root = ks::sendSuper<KSString*>(&Repetition::_obrt_class, self, cmd);
  auto address = [](VLAssociation* a) { return static_cast<const void*>(a); };
  return ks::format("<%@ list: 0x%x item: 0x%x identifier: 0x%x count: 0x%x index: 0x%x\n Children Group=%@>", root,
                    address(self->_list), address(self->_item), address(self->_identifier), address(self->_count),
                    address(self->_index), ks::rootFace(self->_childrenGroup)->description());
}

id component(VLContext* context) { return reinterpret_cast<id>(context->component()); }

// The list (nil without a list binding) and the number of turns.
uint32_t turns(Repetition* self, VLContext* context, KSArray** list) {
  id p = component(context);
  *list = nil;
  if (self->_list) {
    *list = ks::as<KSArray>(self->_list->valueInComponent(p));
    return *list ? (*list)->count() : 0;
  }
  id value = self->_count->valueInComponent(p);
  int n = value ? ks::send<int>(value, sel<"intValue">()) : 0;
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

void pushTurn(Repetition* self, uint32_t i, KSArray* list, id p) {
  if (self->_item) self->_item->setValue_inComponent(list ? list->objectAtIndex(i) : nil, p);
  if (self->_index) self->_index->setValue_inComponent(KSNumber::class_()->_sharedUnsignedInt(i), p);
}

// Every turn with an identifier adds a component of its own; one whose
// identifier is nil is named by its number, so the end of the turn always
// removes what its start added.
void prepare(Repetition* self, SEL, uint32_t i, uint32_t, KSArray* list, VLContext* context) {
  id p = component(context);
  pushTurn(self, i, list, p);
  if (self->_identifier) {
    id value = self->_identifier->valueInComponent(p);
    KSString* text = value ? ks::rootFace(value)->description() : ks::format("%u", i);
    context->appendElementIDComponent(vl::elementIDComponentForText(text));
  } else if (i == 0) {
    vl::appendZeroElementIDComponentIn(context);
  } else {
    vl::incrementLastElementIDComponentIn(context);
  }
}

void cleanup(Repetition* self, SEL, id result, uint32_t i, uint32_t n, VLContext* context, BOOL compatible) {
  bool last = i + 1 == n;
  if (result || last) {
    id p = component(context);
    if (self->_item) self->_item->setValue_inComponent(nil, p);
    if (self->_index)
      self->_index->setValue_inComponent(compatible ? nil : reinterpret_cast<id>(KSNumber::class_()->_sharedUnsignedInt(0)), p);
  }
  if (self->_identifier || result || last) vl::deleteLastElementIDComponentIn(context);
}

// Whether VLRepetition prepares and cleans up a turn with the methods here,
// which the loop then calls without a send.
ks::KeptClassCheck turnsHere;

// Whether the repetition is a VLRepetition whose class runs its turns so.
bool turnsAsHere(Repetition* self) {
  Class cls = Repetition::class_();
  if (self->isa != cls) return false;
  return turnsHere([cls] {
    return ks::answersWith(
        cls, {{sel<"_prepareForIterationWithIndex:count:list:inContext:">(), reinterpret_cast<IMP>(&prepare)},
              {sel<"_cleanupAfterIterationWithReturn:index:count:inContext:requiresVLF35RequestHandling:">(),
               reinterpret_cast<IMP>(&cleanup)}});
  });
}

void prepareTurn(Repetition* self, uint32_t i, uint32_t n, KSArray* list, VLContext* context) {
  if (turnsAsHere(self)) return prepare(self, nullptr, i, n, list, context);
  ks::send<void>(self, sel<"_prepareForIterationWithIndex:count:list:inContext:">(), i, n, list, context);
}
void cleanupTurn(Repetition* self, id result, uint32_t i, uint32_t n, VLContext* context, BOOL compatible) {
  if (turnsAsHere(self)) return cleanup(self, nullptr, result, i, n, context, compatible);
  ks::send<void>(self, sel<"_cleanupAfterIterationWithReturn:index:count:inContext:requiresVLF35RequestHandling:">(),
                 result, i, n, context, compatible);
}

template <class Phase>
id eachTurn(Repetition* self, VLContext* context, Phase phase) {
  KSArray* list = nil;
  uint32_t n = turns(self, context, &list);
  BOOL compatible = self->_requiresVLF35RequestHandlingInContext(context);
  for (uint32_t i = 0; i < n; i++) {
    prepareTurn(self, i, n, list, context);
    id result = phase();
    cleanupTurn(self, result, i, n, context, compatible);
    if (result) return result;
  }
  return nil;
}

void takeValues(Repetition* self, SEL, VLRequest* request, VLContext* context) {
  eachTurn(self, context, [&]() -> id {
    self->_childrenGroup->takeValuesFromRequest_inContext(request, context);
    return nil;
  });
}

void appendToResponse(Repetition* self, SEL, VLResponse* response, VLContext* context) {
  eachTurn(self, context, [&]() -> id {
    self->_childrenGroup->appendToResponse_inContext(response, context);
    return nil;
  });
}

id slowInvoke(Repetition* self, SEL, VLRequest* request, VLContext* context, BOOL) {
  return eachTurn(self, context,
                  [&]() -> id { return self->_childrenGroup->invokeActionForRequest_inContext(request, context); });
}

// The turn the sender ID names right after this element's ID, or nil.
KSString* chosenTurn(VLContext* context) {
  KSString* sender = context->senderID();
  if (!sender) return nil;
  std::string s = sender->UTF8String();
  std::string e = reinterpret_cast<KSString*>(context->elementID())->UTF8String();
  if (s.size() <= e.size() + 1 || s.compare(0, e.size(), e) != 0 || s[e.size()] != '.') return nil;
  size_t start = e.size() + 1, end = s.find('.', start);
  std::string turn = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return KSString::class_()->stringWithCString_length(turn.data(), static_cast<uint32_t>(turn.size()));
}

// A stale or crafted sender ID names no turn rather than turn 0 or one
// past the list's end: only decimal digits below the count are a turn.
bool turnNumber(KSString* text, uint32_t n, uint32_t* i) {
  const char* digits = text->UTF8String();
  if (!*digits) return false;
  uint64_t value = 0;
  for (const char* p = digits; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value >= n) return false;
  }
  *i = static_cast<uint32_t>(value);
  return true;
}

id fastInvoke(Repetition* self, SEL, VLRequest* request, VLContext* context) {
  KSString* turn = chosenTurn(context);
  if (!turn) return nil;
  KSArray* list = nil;
  uint32_t n = turns(self, context, &list);
  uint32_t i = 0;
  if (!turnNumber(turn, n, &i)) return nil;
  pushTurn(self, i, list, component(context));
  context->appendElementIDComponent(turn);
  id result = self->_childrenGroup->invokeActionForRequest_inContext(request, context);
  context->deleteLastElementIDComponent();
  return result;
}

id invokeAction(Repetition* self, SEL, VLRequest* request, VLContext* context) {
  BOOL compatible = self->_requiresVLF35RequestHandlingInContext(context);
  if (context->isInForm() || compatible || self->_identifier)
    return ks::send<id>(self, sel<"_slowInvokeActionForRequest:inContext:requiresVLF35RequestHandling:">(), request,
                        context, compatible);
  return ks::send<id>(self, sel<"_fastInvokeActionForRequest:inContext:">(), request, context);
}

}  // namespace

KS_CLASS_DEFINITION(VLRepetition, VLDynamicElement);
KS_REGISTER_CLASS(
    VLRepetition,
    {ks::method<initWithTemplate>("initWithName:associations:template:"),
     ks::method<init>("initWithName:associations:contentElements:"), ks::method<dealloc>("dealloc"),
     ks::method<description>("description"),
     ks::method<prepare>("_prepareForIterationWithIndex:count:list:inContext:"),
     ks::method<cleanup>("_cleanupAfterIterationWithReturn:index:count:inContext:requiresVLF35RequestHandling:"),
     ks::method<fastInvoke>("_fastInvokeActionForRequest:inContext:"),
     ks::method<slowInvoke>("_slowInvokeActionForRequest:inContext:requiresVLF35RequestHandling:")},
    {});
KS_REGISTER_CATEGORY(VLRepetition, VLRequestHandling,
                     {ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:")},
                     {});
