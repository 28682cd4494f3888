// The methods of VLNestedList. Rendering walks the tree depth first with
// one element-ID component per level, so an entry's ID is its index path;
// a click's sender ID is turned back into that path, and each of its
// components must be a decimal index below its array's count, since the
// browser (or anyone) writes it.
#include "velora/pages/dynamic/VLNestedList.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/forms/VLListEntries.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLElementIDString.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

namespace {

using ks::sel;
using ks::str;
using List = VLNestedList;

VLAssociation* binding(KSDictionary* associations, KSString* key) {
  return associations ? KSRetain(ks::as<VLAssociation>(associations->objectForKey(key))) : nil;
}

List* init(List* self, SEL, KSString*, KSDictionary* associations, VLElement*) {
  KS_DURING
    id root = ks::sendSuper<id>(&List::_obrt_class, self, sel<"initWithName:associations:template:">(),
                                static_cast<KSString*>(nil), static_cast<KSDictionary*>(nil),
                                static_cast<VLElement*>(nil));
    if (!root) ks::raise(KSGenericException, "Superclass initialization.");
    self->_list = binding(associations, VLHTMLListAttribute);
    self->_item = binding(associations, VLHTMLItemAttribute);
    self->_displayString = binding(associations, VLHTMLDisplayStringAttribute);
    // Text from "value" is as much data as text from "displayString":
    // both are escaped unless "escapeHTML" says otherwise.
    self->_defaultEscapeHTML = YES;
    if (!self->_displayString) self->_displayString = binding(associations, VLHTMLValueAttribute);
    self->_escapeHTML = binding(associations, VLHTMLEscapeHTMLAttribute);
    self->_sublist = binding(associations, VLHTMLSublistAttribute);
    self->_action = binding(associations, VLHTMLActionAttribute);
    self->_selection = binding(associations, VLHTMLSelectionAttribute);
    self->_index = binding(associations, VLHTMLIndexAttribute);
    self->_level = binding(associations, VLHTMLLevelAttribute);
    self->_isOrdered = binding(associations, VLHTMLIsOrderedAttribute);
    self->_prefix = binding(associations, VLHTMLPrefixAttribute);
    self->_suffix = binding(associations, VLHTMLSuffixAttribute);
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLNestedList: %@", localException->reason());
  KS_ENDHANDLER
  return self;
}

void dealloc(List* self, SEL cmd) {
  for (VLAssociation* a : {self->_list, self->_item, self->_displayString, self->_escapeHTML, self->_sublist,
                           self->_action, self->_selection, self->_index, self->_level, self->_isOrdered,
                           self->_prefix, self->_suffix})
    KSRelease(a);
  ks::sendSuper<void>(&List::_obrt_class, self, cmd);
}

id component(VLContext* context) { return reinterpret_cast<id>(context->component()); }

id valueOf(VLAssociation* association, id p) { return association ? association->valueInComponent(p) : nil; }

void set(VLAssociation* association, id value, id p) {
  if (association) association->setValue_inComponent(value, p);
}

// Only an array has entries: any other value is a leaf (or an empty list).
KSArray* arrayOf(id value) {
  return value && ks::rootFace(value)->isKindOfClass(KSArray::class_()) ? ks::as<KSArray>(value) : nil;
}

KSString* describedOrNil(id value) { return value ? ks::rootFace(value)->description() : nil; }

void appendLevel(List* self, SEL, VLResponse* response, VLContext* context, KSArray* list, uint32_t level) {
  id p = component(context);
  bool escape = self->_escapeHTML ? self->_evaluateCondition_inContext(self->_escapeHTML, context)
                                  : self->_defaultEscapeHTML;
  id levelNumber = KSNumber::class_()->_sharedUnsignedInt(level);
  set(self->_level, levelNumber, p);
  bool ordered = valueOf(self->_isOrdered, p) != nil;
  response->appendContentString(ordered ? str<"<ol>">() : str<"<ul>">());
  context->appendZeroElementIDComponent();
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; i++) {
    KSString* url = context->componentActionURL();
    id entry = list->objectAtIndex(i);
    set(self->_item, entry, p);
    set(self->_index, KSNumber::class_()->_sharedUnsignedInt(i), p);
    KSString* text = describedOrNil(valueOf(self->_displayString, p));
    KSArray* sublist = arrayOf(valueOf(self->_sublist, p));
    if (KSString* prefix = describedOrNil(valueOf(self->_prefix, p))) response->appendContentString(prefix);
    response->appendContentString(str<"<li><a href=\"">());
    response->appendContentHTMLAttributeValue(url);
    response->appendContentString(str<"\">">());
    if (text) {
      if (escape) response->appendContentHTMLString(text);
      else response->appendContentString(text);
    }
    response->appendContentString(str<"</a>">());
    if (KSString* suffix = describedOrNil(valueOf(self->_suffix, p))) response->appendContentString(suffix);
    response->appendContentCharacter('\n');
    if (sublist) {
      ks::send<void>(self, sel<"_appendToResponse:inContext:orderedList:level:">(), response, context, sublist,
                     level + 1);
      set(self->_level, levelNumber, p);
    }
    context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
  response->appendContentString(ordered ? str<"</ol>">() : str<"</ul>">());
}

void appendToResponse(List* self, SEL, VLResponse* response, VLContext* context) {
  if (vl::isFromClientComponentIn(context)) return;
  KSArray* list = arrayOf(valueOf(self->_list, component(context)));
  ks::send<void>(self, sel<"_appendToResponse:inContext:orderedList:level:">(), response, context, list, 0u);
}

id objectAtPathFrom(List* self, SEL, KSArray* path, KSArray* list, uint32_t at, id p) {
  if (!path || at >= path->count()) return nil;
  id entry = vl::entryAtSubmittedIndex(list, path->objectAtIndex(at));
  if (!entry || at + 1 == path->count()) return entry;
  set(self->_item, entry, p);
  KSArray* sublist = arrayOf(valueOf(self->_sublist, p));
  return ks::send<id>(self, sel<"_objectAtIndexPath:inList:currentIndex:inComponent:">(), path, sublist, at + 1, p);
}

id objectAtPath(List* self, SEL, KSArray* path, KSArray* list, id p) {
  return ks::send<id>(self, sel<"_objectAtIndexPath:inList:currentIndex:inComponent:">(), path, list, 0u, p);
}

id invokeAction(List* self, SEL, VLRequest*, VLContext* context) {
  KSString* sender = context->senderID();
  KSString* prefix = ks::format("%@.", reinterpret_cast<KSString*>(context->elementID()));
  // The element 1.2 owns 1.2.x, not 1.23.x: the dot is part of the prefix.
  if (!sender || !sender->hasPrefix(prefix) || sender->length() == prefix->length()) return nil;
  KSArray* path = sender->substringFromIndex(prefix->length())->componentsSeparatedByString(str<".">());
  id p = component(context);
  id entry = self->objectAtIndexPath_inList_inComponent(path, arrayOf(valueOf(self->_list, p)), p);
  if (!entry) return nil;
  set(self->_selection, entry, p);
  id result = valueOf(self->_action, p);
  return result ? result : reinterpret_cast<id>(context->page());
}

void takeNothing(List*, SEL, VLRequest*, VLContext*) {}

}  // namespace

KS_CLASS_DEFINITION(VLNestedList, VLDynamicElement);
KS_REGISTER_CLASS(VLNestedList,
                  {ks::method<init>("initWithName:associations:template:"), ks::method<dealloc>("dealloc"),
                   ks::method<appendToResponse>("appendToResponse:inContext:"),
                   ks::method<appendLevel>("_appendToResponse:inContext:orderedList:level:"),
                   ks::method<objectAtPath>("objectAtIndexPath:inList:inComponent:"),
                   ks::method<objectAtPathFrom>("_objectAtIndexPath:inList:currentIndex:inComponent:"),
                   ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                   ks::method<takeNothing>("takeValuesFromRequest:inContext:")},
                  {});
