// The methods of VLHTMLDynamicElement: compiling the bindings a subclass
// left into a rendering map, rendering it, and the child walk of the
// first two phases. The compaction is the static element's.
#include "velora/pages/dynamic/VLHTMLDynamicElement.h"

#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/dynamic/VLHTMLAttributes.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/pages/templates/VLHTMLStaticElementPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

KS_DEFINE_CONSTANT_STRING_TEXT(VLHTMLElementNameChosenByContext, "ELEMENTCHOSENBYCONTEXT");

namespace {

using ks::sel;
using ks::str;
using Dynamic = VLHTMLDynamicElement;

// Read while elements are built, which may happen on several threads.
std::atomic<bool> compaction{true};

KSString* className(Class cls) { return ks::rootFace(ks::classAsObject(cls))->description(); }

void appendCode(KSMutableData* map, char code) { map->appendBytes_length(&code, 1); }

// ---- Class side.

BOOL no(Class, SEL) { return NO; }
void setCompaction(Class, SEL, BOOL on) { compaction.store(on != NO, std::memory_order_relaxed); }

// ---- Building.

// The template reader passes nil for a tag without content: no content.
Dynamic* initWithTemplate(Dynamic* self, SEL, KSString* name, KSDictionary* associations, VLElement* contents) {
  KSArray* content = contents ? KSArray::class_()->arrayWithObject(contents) : nil;
  return self->initWithName_associations_contentElements(name, associations, content);
}

Dynamic* initRoot(Dynamic* self, SEL, KSString* name, KSDictionary* associations, KSArray*) {
  return ks::as<Dynamic>(ks::sendSuper<id>(&Dynamic::_obrt_class, self, sel<"initWithName:associations:template:">(),
                                           name, associations, static_cast<VLElement*>(nil)));
}

KSString* constantText(VLAssociation* association) {
  id value = association->valueInComponent(nil);
  return value ? ks::rootFace(value)->description() : str<"">();
}

// One binding left by the subclass: constants become static text unless
// the class evaluates every attribute at rendering.
void compileAttribute(KSString* key, VLAssociation* value, KSArray* urlKeys, bool constantsStatic, KSMutableData* map,
                      KSMutableArray* strings, KSMutableArray* associations, KSString* element) {
  using velora::templates::appendPart;
  bool url = urlKeys && urlKeys->containsObject(key->uppercaseString());
  if (url && !value) ks::raise(KSGenericException, "No URL specified for HTML element: %@, attribute: %@", element, key);
  if (constantsStatic && ks::rootFace(value)->isKindOfClass(VLConstantValueAssociation::class_())) {
    KSString* text = constantText(value);
    if (url) {
      appendPart(map, strings, 'S', ks::format(" %@=\"", key));
      appendPart(map, strings, text->isRelativeURL() && !text->isFragmentURL() ? 'U' : 'S', text);
      appendPart(map, strings, 'S', str<"\"">());
    } else if (key->isEqualToString(VLHTMLOtherTagStringAttribute)) {
      appendPart(map, strings, 'S', ks::format(" %@", text));
    } else {
      appendPart(map, strings, 'S', ks::format(" %@", key));
      appendPart(map, strings, 'S', str<"=">());
      appendPart(map, strings, 'S', need_quote(text) ? ks::format("\"%@\"", text) : text);
    }
    return;
  }
  if (url) {
    appendPart(map, strings, 'S', ks::format(" %@=\"", key));
    appendCode(map, 'a');
    associations->addObject(value);
    appendPart(map, strings, 'S', str<"\"">());
  } else {
    appendPart(map, strings, 's', key);
    appendCode(map, 'A');
    associations->addObject(value);
  }
}

Dynamic* initWithAttributes(Dynamic* self, SEL, KSString*, KSDictionary* attributes, KSArray* content) {
  Class cls = self->isa;
  id meta = ks::classAsObject(cls);
  KSMutableData* map = KSAutorelease(KSMutableData::class_()->alloc()->initWithCapacity(8));
  KSMutableArray* strings = KSAutorelease(KSMutableArray::class_()->alloc()->initWithCapacity(8));
  KSMutableArray* children = KSAutorelease(KSMutableArray::class_()->alloc()->initWithCapacity(4));
  KSMutableArray* associations = KSAutorelease(KSMutableArray::class_()->alloc()->initWithCapacity(4));
  KS_DURING
    KSString* given = self->elementName();
    KSString* name = given ? given->uppercaseString() : nil;
    Dynamic* root =
        ks::as<Dynamic>(ks::sendSuper<id>(&Dynamic::_obrt_class, self, sel<"initWithName:associations:template:">(),
                                          name, attributes, static_cast<VLElement*>(nil)));
    if (!root) ks::raise(KSGenericException, "Superclass Init");
    if (name) {
      if (!name->isEqualToString(VLHTMLElementNameChosenByContext))
        velora::templates::appendPart(map, strings, 'S', ks::format("<%@", name));
      if (attributes && attributes->count()) {
        KSArray* urlKeys = VLHTMLStaticElement::class_()->urlsForElementNamed(name);
        bool constantsStatic = !ks::send<BOOL>(meta, sel<"escapeHTML">());
        KSEnumerator* keys = attributes->keyEnumerator();
        while (KSString* key = ks::as<KSString>(keys->nextObject()))
          compileAttribute(key, ks::as<VLAssociation>(attributes->objectForKey(key)), urlKeys, constantsStatic, map,
                           strings, associations, name);
      }
      if (ks::send<BOOL>(meta, sel<"hasVeloraAssociations">())) appendCode(map, 'W');
      velora::templates::appendPart(map, strings, 'S', str<">">());
    }
    if (content) {
      _VLCompactChildrenElements(&map, &strings, &children, content);
      if (name) velora::templates::appendPart(map, strings, 'S', ks::format("</%@>", name));
    }
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLHTMLDynamicElement: %@", localException->reason());
  KS_ENDHANDLER
  return ks::send<Dynamic*>(self, sel<"_initWithRenderingMap:renderingStrings:dynamicChildren:attributeAssociations:">(),
                            map, strings, children, associations);
}

// The elements are shared, not copied: only the list is the element's own.
KSArray* keptOrNil(KSArray* table) {
  return table && table->count() ? KSArray::class_()->alloc()->initWithArray(table) : nil;
}

void setRenderingStrings(Dynamic* self, SEL, KSArray* strings) {
  KSArray* old = self->_renderingStrings;
  self->_renderingStrings = nil;
  if (strings && strings->count()) {
    uint32_t n = strings->count();
    KSMutableArray* kept = KSMutableArray::class_()->alloc()->initWithCapacity(n);
    for (uint32_t i = 0; i < n; i++)
      kept->addObject(velora::templates::prepared(ks::as<KSString>(strings->objectAtIndex(i))));
    self->_renderingStrings = ks::as<KSArray>(kept->copy());
    kept->release();
  }
  KSRelease(old);
}

void setMap(Dynamic* self, KSData* map) {
  KSData* old = self->_renderingMap;
  self->_renderingMap = map && map->length() ? ks::as<KSData>(map->copy()) : nil;
  KSRelease(old);
}

uint32_t count(KSArray* table) { return table ? table->count() : 0; }

void compact(Dynamic* self, KSMutableData** map, KSMutableArray** strings, KSArray* children) {
  if (self->compactHTMLTags()) {
    _VLCompactHTMLTagsAndChildrenRenderingInformation(map, strings, children);
  } else {
    uint32_t end = _VLCompactChildrenRenderingInformationAndReturnEndOfHTMLTag(map, strings, children);
    ks::send<void>(self, sel<"_setEndOfHTMLTag:">(), end);
  }
}

Dynamic* initWithRenderingMap(Dynamic* self, SEL, KSMutableData* map, KSMutableArray* strings,
                              KSMutableArray* children, KSMutableArray* associations) {
  compact(self, &map, &strings, children);
  setRenderingStrings(self, nullptr, strings);
  setMap(self, map);
  self->_dynamicChildren = keptOrNil(children);
  self->_attributeAssociations = keptOrNil(associations);
  uint32_t expected = count(self->_renderingStrings) + count(self->_dynamicChildren) +
                      count(self->_attributeAssociations);
  if (ks::send<BOOL>(ks::classAsObject(self->isa), sel<"hasVeloraAssociations">()))
    expected += self->veloraAssociationsCount();
  if ((self->_renderingMap ? self->_renderingMap->length() : 0) != expected) {
    self->release();
    ks::raise(KSGenericException, "Rendering map count does not match rendering data count.");
  }
  return self;
}

void setEndOfHTMLTag(Dynamic*, SEL, uint32_t) {}

KSString* elementName(Dynamic* self, SEL) {
  ks::raise(KSGenericException, "%@ must implement - elementName", className(self->isa));
}

KSData* renderingMap(Dynamic* self, SEL) { return self->_renderingMap; }
KSArray* renderingStrings(Dynamic* self, SEL) { return self->_renderingStrings; }
KSArray* dynamicChildren(Dynamic* self, SEL) { return self->_dynamicChildren; }
KSArray* attributeAssociations(Dynamic* self, SEL) { return self->_attributeAssociations; }
uint32_t veloraAssociationsCount(Dynamic*, SEL) { return 1; }
void noVeloraAssociations(Dynamic*, SEL, VLResponse*, VLContext*) {}

KSString* describe(id table) { return table ? ks::rootFace(table)->description() : str<"nil">(); }

KSString* description(Dynamic* self, SEL) {
  KSString* map = self->_renderingMap
                      ? KSString::class_()->stringWithCString_length(
                            static_cast<const char*>(self->_renderingMap->bytes()), self->_renderingMap->length())
                      : str<"nil">();
  return ks::format(
      "<%@ self = 0x%x\nRendering Map : '%@'\nRendering Strings : %@\nAttribute Associations : %@\nDynamic Children "
      ": %@>",
      className(self->isa), static_cast<const void*>(self), map, describe(self->_renderingStrings),
      describe(self->_attributeAssociations), describe(self->_dynamicChildren));
}

void dealloc(Dynamic* self, SEL cmd) {
  KSRelease(self->_renderingMap);
  KSRelease(self->_renderingStrings);
  KSRelease(self->_dynamicChildren);
  KSRelease(self->_attributeAssociations);
  ks::sendSuper<void>(&Dynamic::_obrt_class, self, cmd);
}

// ---- Request phases.

// Walks the children one element-ID level down, numbered by their place
// in _dynamicChildren as the 'C' parts number them; phase answers whether
// to go on.
template <class Phase>
void eachChild(Dynamic* self, VLContext* context, Phase phase) {
  uint32_t n = count(self->_dynamicChildren);
  if (!n) return;
  vl::appendZeroElementIDComponentIn(context);
  for (uint32_t i = 0; i < n; i++) {
    if (!phase(ks::as<VLElement>(self->_dynamicChildren->objectAtIndex(i)))) break;
    vl::incrementLastElementIDComponentIn(context);
  }
  vl::deleteLastElementIDComponentIn(context);
}

void takeValues(Dynamic* self, SEL, VLRequest* request, VLContext* context) {
  eachChild(self, context, [&](VLElement* child) {
    child->takeValuesFromRequest_inContext(request, context);
    return true;
  });
}

id invokeAction(Dynamic* self, SEL, VLRequest* request, VLContext* context) {
  id result = nil;
  eachChild(self, context, [&](VLElement* child) {
    result = child->invokeActionForRequest_inContext(request, context);
    return !result;
  });
  return result;
}

// ---- Rendering.

struct Walk {
  Dynamic* element;
  VLResponse* response;
  VLContext* context;
  id component;
  const uint8_t* codes;
  uint32_t position;
  uint32_t string;
  uint32_t child;
  uint32_t association;
  bool childSeen;
};

KSString* nextString(Walk& w) { return ks::as<KSString>(w.element->_renderingStrings->objectAtIndex(w.string++)); }

KSString* nextValue(Walk& w) {
  auto* association = ks::as<VLAssociation>(w.element->_attributeAssociations->objectAtIndex(w.association++));
  id value = association->valueInComponent(w.component);
  return value ? ks::rootFace(value)->description() : str<"">();
}

// A relative name completed from the component's resources, else its base
// URL and "/".
KSString* completedURL(Walk& w, KSString* name) {
  KSString* url =
      ks::send<KSString*>(w.component, sel<"urlForResourceNamed:ofType:">(), name, static_cast<KSString*>(nil));
  if (url) return url;
  return ks::format("%@/%@", ks::send<KSString*>(w.component, sel<"baseURL">()), name);
}

void renderString(Walk& w) { w.response->appendContentString(nextString(w)); }

// Bound values are data: escaped and quoted, so they cannot end the
// attribute or the tag. otherTagString is raw text by design.
void renderAttribute(Walk& w) {
  KSString* key = nextString(w);
  KSString* value = nextValue(w);
  w.response->appendContentCharacter(' ');
  if (key->isEqualToString(VLHTMLOtherTagStringAttribute)) {
    w.response->appendContentString(value);
  } else {
    w.response->appendContentString(key);
    w.response->appendContentString(str<"=\"">());
    w.response->appendContentHTMLAttributeValue(value);
    w.response->appendContentCharacter('"');
  }
  w.position++;  // its 'A'
}

void renderURL(Walk& w) { w.response->appendContentString(completedURL(w, nextString(w))); }

void renderChild(Walk& w) {
  if (!w.childSeen) {
    w.childSeen = true;
    // A later stretch numbers its first child by its place: the skipped
    // ones' increments are made at once.
    vl::appendZeroElementIDComponentIn(w.context);
    vl::incrementLastElementIDComponentIn(w.context, w.child);
  }
  ks::as<VLElement>(w.element->_dynamicChildren->objectAtIndex(w.child++))
      ->appendToResponse_inContext(w.response, w.context);
  vl::incrementLastElementIDComponentIn(w.context);
}

void renderValue(Walk& w) {
  w.response->appendContentCharacter('"');
  w.response->appendContentHTMLAttributeValue(nextValue(w));
  w.response->appendContentCharacter('"');
}

// The quotes around it are static parts.
void renderValueURL(Walk& w) {
  KSString* text = nextValue(w);
  if (text->isRelativeURL() && !text->isFragmentURL()) text = completedURL(w, text);
  w.response->appendContentHTMLAttributeValue(text);
}

void renderOwn(Walk& w) { w.element->appendVeloraAssociationsToResponse_inContext(w.response, w.context); }

[[noreturn]] void renderUnknown(Walk&) { ks::raise(KSGenericException, "Error while rendering"); }

using Handler = void (*)(Walk&);

struct HandlerTable {
  Handler byCode[256];
  constexpr HandlerTable() : byCode() {
    for (Handler& h : byCode) h = renderUnknown;
    byCode[uint8_t{'S'}] = renderString;
    byCode[uint8_t{'s'}] = renderAttribute;
    byCode[uint8_t{'U'}] = renderURL;
    byCode[uint8_t{'C'}] = renderChild;
    byCode[uint8_t{'A'}] = renderValue;
    byCode[uint8_t{'a'}] = renderValueURL;
    byCode[uint8_t{'W'}] = renderOwn;
  }
};
constexpr HandlerTable kHandlers;

bool consumesAssociation(uint8_t code) { return code == 's' || code == 'a'; }

void appendRange(Dynamic* self, SEL, VLResponse* response, VLContext* context, uint32_t first, uint32_t last) {
  VLRequest* request = context->request();
  if (request && request->isFromClientComponent()) {
    eachChild(self, context, [&](VLElement* child) {
      child->appendToResponse_inContext(response, context);
      return true;
    });
    return;
  }
  KSData* map = self->_renderingMap;
  if (!map) return;
  uint32_t length = map->length();
  if (last >= length) last = length - 1;
  if (first > last) return;
  const uint8_t* codes = static_cast<const uint8_t*>(map->bytes());
  // A later stretch starts its cursors where the earlier parts left them,
  // so a form's second stretch renders its own children and values and
  // numbers the children as the whole element does.
  uint32_t associations = 0;
  for (uint32_t i = 0; i < first; i++) associations += consumesAssociation(codes[i]);
  Walk w{self,
         response,
         context,
         reinterpret_cast<id>(context->component()),
         codes,
         first,
         indexOfStringInStringsArray(map, first),
         velora::templates::indexOfChildInChildrenArray(map, first),
         associations,
         false};
  for (; w.position <= last; w.position++) kHandlers.byCode[codes[w.position]](w);
  if (w.childSeen) vl::deleteLastElementIDComponentIn(context);
}

void appendToResponse(Dynamic* self, SEL, VLResponse* response, VLContext* context) {
  uint32_t length = self->_renderingMap ? self->_renderingMap->length() : 0;
  if (length) appendRange(self, nullptr, response, context, 0, length - 1);
}

// ---- Absorbing the text beside the element in its parent.

BOOL absorb(Dynamic* self, KSString* text, char* code, bool left) {
  if (!compaction.load(std::memory_order_relaxed)) return NO;
  KSMutableData* map = KSAutorelease(KSMutableData::class_()->alloc()->initWithCapacity(8));
  KSMutableArray* strings = KSAutorelease(KSMutableArray::class_()->alloc()->initWithCapacity(8));
  if (left) {
    map->appendBytes_length(code, 1);
    strings->addObject(text);
  }
  if (self->_renderingMap) map->appendData(self->_renderingMap);
  if (self->_renderingStrings) strings->addObjectsFromArray(self->_renderingStrings);
  if (!left) {
    map->appendBytes_length(code, 1);
    strings->addObject(text);
  }
  _VLCompactHTMLTagsAndChildrenRenderingInformation(&map, &strings, self->_dynamicChildren);
  setRenderingStrings(self, nullptr, strings);
  setMap(self, map);
  return YES;
}

BOOL absorbLeft(Dynamic* self, SEL, KSString* text, char* code) { return absorb(self, text, code, true); }
BOOL absorbRight(Dynamic* self, SEL, KSString* text, char* code) { return absorb(self, text, code, false); }
BOOL compactHTMLTags(Dynamic*, SEL) { return compaction.load(std::memory_order_relaxed); }
BOOL notFlattened(Dynamic*, SEL) { return NO; }

}  // namespace

KS_CLASS_DEFINITION(VLHTMLDynamicElement, VLDynamicElement);
KS_REGISTER_CLASS(
    VLHTMLDynamicElement,
    {ks::method<dealloc>("dealloc"), ks::method<initWithTemplate>("initWithName:associations:template:"),
     ks::method<initRoot>("initWithName:associations:contentElements:"),
     ks::method<initWithAttributes>("initWithName:attributeAssociations:contentElements:"),
     ks::method<initWithRenderingMap>("_initWithRenderingMap:renderingStrings:dynamicChildren:attributeAssociations:"),
     ks::method<setEndOfHTMLTag>("_setEndOfHTMLTag:"), ks::method<description>("description"),
     ks::method<elementName>("elementName"), ks::method<renderingStrings>("renderingStrings"),
     ks::method<dynamicChildren>("dynamicChildren"), ks::method<renderingMap>("renderingMap"),
     ks::method<attributeAssociations>("attributeAssociations"),
     ks::method<setRenderingStrings>("setRenderingStrings:"),
     ks::method<veloraAssociationsCount>("veloraAssociationsCount"),
     ks::method<noVeloraAssociations>("appendVeloraAssociationsToResponse:inContext:"),
     ks::method<absorbLeft>("appendStringAtLeft:withMapping:"),
     ks::method<absorbRight>("appendStringAtRight:withMapping:"), ks::method<compactHTMLTags>("compactHTMLTags")},
    {ks::method<no>("hasVeloraAssociations"), ks::method<no>("escapeHTML")});
KS_REGISTER_CATEGORY(VLHTMLDynamicElement, VLRequestHandling,
                     {ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:"),
                      ks::method<appendRange>("appendToResponse:inContext:renderingFromIndex:toIndex:")},
                     {});
KS_REGISTER_CATEGORY(VLHTMLDynamicElement, VLElementOptimization,
                     {ks::method<notFlattened>("canBeFlattenedAtInitialization")},
                     {ks::method<setCompaction>("setDynamicElementCompaction:")});
