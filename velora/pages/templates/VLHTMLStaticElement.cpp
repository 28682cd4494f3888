// The methods of VLHTMLStaticElement: building the rendering map from a tag,
// its attributes and content, the class-wide tables, and rendering through
// one handler per code byte. The compaction and the attribute text live in
// files of their own beside this one.
#include "velora/pages/templates/VLHTMLStaticElement.h"

#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteArray.h"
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
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/templates/VLHTMLBareString.h"
#include "velora/pages/templates/VLHTMLStaticElementPrivate.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLRequest.h"
#include "velora/server/VLResponse.h"

extern "C" {
const char StringMappingByte = 'S';
const char AttributeKeyMappingByte = 's';
const char StringURLMappingByte = 'U';
const char ChildMappingByte = 'C';
const char AttributeAssociationMappingByte = 'A';
const char AttributeAssociationURLMappingByte = 'a';
const char VeloraAssociationMappingByte = 'W';
}

namespace {

using ks::sel;
using ks::str;
using Static = VLHTMLStaticElement;

// The class-wide state, made by +initialize and never freed.
KSMutableDictionary* theMap = nullptr;            // element name -> class
KSMutableDictionary* urlTable = nullptr;          // element name -> URL-valued attributes; on first use
VLHTMLStaticElement* theEmptyElement = nullptr;
KSLock* theGlobalLock = nullptr;

constexpr const char kBuiltInClasses[] = "{ FORM = VLHTMLStaticForm; }";
constexpr const char kBuiltInURLAttributes[] =
    "{ A = (HREF); APPLET = (CODEBASE); AREA = (HREF); BGSOUND = (SRC); BASE = (HREF); BODY = (BACKGROUND); "
    "EMBED = (SRC); FORM = (ACTION); FRAME = (SRC); IMG = (SRC, DYNSRC, USEMAP); INPUT = (SRC); LINK = (HREF); "
    "SCRIPT = (SRC); }";

struct Locked {
  Locked() { theGlobalLock->lock(); }
  ~Locked() { theGlobalLock->unlock(); }
};

KSString* className(Class cls) { return ks::rootFace(ks::classAsObject(cls))->description(); }

// ---- Class side.

void initialize(Class cls, SEL) {
  if (cls != Static::class_() || theGlobalLock) return;
  theGlobalLock = KSLock::class_()->alloc()->init();
  theMap = KSMutableDictionary::class_()->alloc()->init();
  KSDictionary* builtIn = ks::as<KSDictionary>(KSString::class_()->stringWithCString(kBuiltInClasses)->propertyList());
  KSEnumerator* names = builtIn->keyEnumerator();
  while (KSString* name = ks::as<KSString>(names->nextObject())) {
    KSString* named = ks::as<KSString>(builtIn->objectForKey(name));
    Class found = KSClassFromString(named);
    if (!found) ks::raise(KSInvalidArgumentException, "Cannot find class named %@ in runtime.", named);
    theMap->setObject_forKey(ks::classAsObject(found), name);
  }
  theEmptyElement = Static::class_()->alloc()->init();
}

id emptyElement(Class, SEL) { return theEmptyElement; }

void setElementClassForName(Class self, SEL, Class cls, KSString* name) {
  if (!name) name = className(self);
  if (!cls) ks::raise(KSInvalidArgumentException, "Cannot register nil class for element name %@", name);
  Locked held;
  theMap->setObject_forKey(ks::classAsObject(cls), name);
}

Class elementClassForName(Class self, SEL, KSString* name) {
  if (!name) return self;
  Locked held;
  id found = theMap->objectForKey(name);
  return found ? reinterpret_cast<Class>(found) : self;
}

// Sent to this class, a name registered for another class is forwarded
// there; otherwise a new instance of the receiver made by init.
template <class Attributes, ks::FixedString init>
id elementWith(Class self, SEL cmd, KSString* name, Attributes attributes, KSArray* content) {
  KSString* upper = name ? name->uppercaseString() : nil;
  if (self == Static::class_()) {
    Class cls = ks::send<Class>(ks::classAsObject(self), sel<"_elementClassForName:">(), upper);
    if (cls != self) return ks::send<id>(ks::classAsObject(cls), cmd, upper, attributes, content);
  }
  id made = ks::send<id>(ks::classAsObject(self), sel<"alloc">());
  return KSAutorelease(ks::send<id>(made, sel<init>(), upper, attributes, content));
}

// Under the lock.
KSMutableDictionary* urls() {
  if (!urlTable) {
    KSDictionary* builtIn =
        ks::as<KSDictionary>(KSString::class_()->stringWithCString(kBuiltInURLAttributes)->propertyList());
    urlTable = KSMutableDictionary::class_()->alloc()->initWithCapacity(builtIn->count() + 4);
    KSEnumerator* names = builtIn->keyEnumerator();
    while (KSString* name = ks::as<KSString>(names->nextObject())) {
      KSMutableArray* list = ks::as<KSArray>(builtIn->objectForKey(name))->mutableCopy();
      urlTable->setObject_forKey(list, name);
      list->release();
    }
  }
  return urlTable;
}

KSArray* urlsForElementNamed(Class, SEL, KSString* name) {
  if (!name) return nil;
  Locked held;
  return ks::as<KSArray>(urls()->objectForKey(name->uppercaseString()));
}

void addURLAttribute(Class, SEL, KSString* attribute, KSString* name) {
  if (!attribute || !name) return;
  KSString* key = attribute->uppercaseString();
  KSString* element = name->uppercaseString();
  Locked held;
  KSMutableArray* list = ks::as<KSMutableArray>(urls()->objectForKey(element));
  if (!list) {
    list = KSMutableArray::class_()->alloc()->initWithCapacity(2);
    urls()->setObject_forKey(list, element);
    list->release();
  }
  if (!list->containsObject(key)) list->addObject(key);
}

// ---- Building.


using velora::templates::appendPart;
using velora::templates::escapedString;

Static* initWithAttributeString(Static* self, SEL, KSString* name, KSString* text, KSArray* content) {
  if (!name || name->isEqualToString(str<"!--">()) || name->isEqualToString(str<"!">())) {
    KSString* escaped = text ? escapedString(text) : str<"">();
    KSString* part = !name ? escaped
                     : name->length() == 3 ? ks::format("<!--%@-->", escaped)
                                           : ks::format("<!%@>", escaped);
    self = ks::as<Static>(ks::sendSuper<id>(&Static::_obrt_class, self, sel<"init">()));
    uint8_t code = 'S';
    self->_renderingMap = KSData::class_()->alloc()->initWithBytes_length(&code, 1);
    self->_renderingStrings = KSArray::class_()->alloc()->initWithObjects(velora::templates::prepared(part));
    return self;
  }
  KSDictionary* attributes = text ? Static::class_()->attributeDictionaryForString(escapedString(text)) : nil;
  return self->initWithName_attributeDictionary_contentElements(name, attributes, content);
}

void appendAttributes(Static* self, KSMutableData* map, KSMutableArray* strings, KSDictionary* attributes) {
  KSArray* urlKeys = Static::class_()->urlsForElementNamed(self->_elementName);
  if (!urlKeys) {
    appendPart(map, strings, 'S', Static::class_()->stringForAttributeDictionary(attributes));
    return;
  }
  KSEnumerator* keys = attributes->keyEnumerator();
  while (id key = keys->nextObject()) {
    KSString* keyText = ks::rootFace(key)->description();
    id value = attributes->objectForKey(key);
    KSString* upper = keyText->uppercaseString();
    if (urlKeys->containsObject(upper)) {
      KSString* url = ks::rootFace(value)->description();
      appendPart(map, strings, 'S', ks::format(" %@=", upper));
      if (url->isRelativeURL() && !url->isFragmentURL()) {
        appendPart(map, strings, 'S', str<"\"">());
        appendPart(map, strings, 'U', url);
        appendPart(map, strings, 'S', str<"\"">());
      } else {
        appendPart(map, strings, 'S', ks::format("\"%@\"", url));
      }
    } else {
      appendPart(map, strings, 'S', velora::templates::attributeText(keyText, value));
    }
  }
}

Static* initWithAttributeDictionary(Static* self, SEL, KSString* name, KSDictionary* attributes, KSArray* content) {
  self = ks::as<Static>(ks::sendSuper<id>(&Static::_obrt_class, self, sel<"init">()));
  KSMutableData* map = KSAutorelease(KSMutableData::class_()->alloc()->initWithCapacity(8));
  KSMutableArray* strings = KSAutorelease(KSMutableArray::class_()->alloc()->initWithCapacity(8));
  KSMutableArray* children = KSAutorelease(KSMutableArray::class_()->alloc()->initWithCapacity(4));
  KS_DURING
    self->_elementName = name ? name->uppercaseString()->copy() : nil;
    appendPart(map, strings, 'S', ks::format("<%@", self->_elementName));
    if (attributes && attributes->count()) appendAttributes(self, map, strings, attributes);
    appendPart(map, strings, 'S', str<">">());
    if (content) {
      _VLCompactChildrenElements(&map, &strings, &children, content);
      appendPart(map, strings, 'S', ks::format("</%@>", self->_elementName));
    }
    velora::templates::finishRenderingMap(self, map, strings, children);
  KS_HANDLER
    self->release();
    ks::raise(localException->name(), "VLHTMLStaticElement: %@", ks::rootFace(localException)->description());
  KS_ENDHANDLER
  return self;
}

}  // namespace

namespace {

// Compaction walks the parts by the map, so the map must agree with them
// before it starts as well as after.
void checkParts(KSData* map, KSArray* strings, KSArray* children) {
  uint32_t length = map ? map->length() : 0;
  if (length != (strings ? strings->count() : 0) + (children ? children->count() : 0) ||
      indexOfStringInStringsArray(map, length) != (strings ? strings->count() : 0))
    ks::raise(KSGenericException, "Rendering map count does not match rendering data count.");
}

}  // namespace

void velora::templates::finishRenderingMap(Static* self, KSMutableData* map, KSMutableArray* strings,
                                           KSMutableArray* children) {
  checkParts(map, strings, children);
  if (self->compactHTMLTags()) {
    _VLCompactHTMLTagsAndChildrenRenderingInformation(&map, &strings, children);
  } else {
    uint32_t end = _VLCompactChildrenRenderingInformationAndReturnEndOfHTMLTag(&map, &strings, children);
    ks::send<void>(self, sel<"_setEndOfHTMLTag:">(), end);
  }
  checkParts(map, strings, children);
  uint32_t stringCount = strings ? strings->count() : 0;
  uint32_t childCount = children ? children->count() : 0;
  uint32_t length = map ? map->length() : 0;
  if (stringCount) {
    KSMutableArray* kept = KSMutableArray::class_()->alloc()->initWithCapacity(stringCount);
    for (uint32_t i = 0; i < stringCount; i++)
      kept->addObject(velora::templates::prepared(ks::as<KSString>(strings->objectAtIndex(i))));
    self->_renderingStrings = kept->copy();
    kept->release();
    self->_renderingEncoding = VLResponse::class_()->defaultEncoding();
    KSMutableArray* bytes = KSMutableArray::class_()->alloc()->initWithCapacity(stringCount);
    for (uint32_t i = 0; i < stringCount && bytes; i++) {
      KSString* text = ks::as<KSString>(self->_renderingStrings->objectAtIndex(i));
      if (KSData* data = text->dataUsingEncoding_allowLossyConversion(self->_renderingEncoding, NO)) {
        bytes->addObject(data);
      } else {
        bytes->release();
        bytes = nil;
      }
    }
    self->_renderingData = bytes;
  }
  if (childCount) self->_dynamicChildren = KSArray::class_()->alloc()->initWithArray(children);
  if (length) self->_renderingMap = map->copy();
}

namespace {

Static* initWithRenderingMap(Static* self, SEL, KSMutableData* map, KSMutableArray* strings,
                             KSMutableArray* children) {
  KS_DURING
    velora::templates::finishRenderingMap(self, map, strings, children);
  KS_HANDLER
    self->release();
    localException->raise();
  KS_ENDHANDLER
  return self;
}

void setEndOfHTMLTag(Static*, SEL, uint32_t) {}

KSData* renderingMap(Static* self, SEL) { return self->_renderingMap; }
KSArray* renderingStrings(Static* self, SEL) { return self->_renderingStrings; }
KSArray* dynamicChildren(Static* self, SEL) { return self->_dynamicChildren; }
KSString* elementName(Static* self, SEL) { return self->_elementName; }

KSString* description(Static* self, SEL) {
  KSString* map = self->_renderingMap
                      ? KSString::class_()->stringWithCString_length(
                            static_cast<const char*>(self->_renderingMap->bytes()), self->_renderingMap->length())
                      : str<"nil">();
  return ks::format("<%@ self = 0x%x\nRenderingMap : '%@'\nRenderingStrings : %@\nDynamicChildren : %@>",
                    className(self->isa), static_cast<const void*>(self), map,
                    self->_renderingStrings ? ks::rootFace(self->_renderingStrings)->description() : str<"nil">(),
                    self->_dynamicChildren ? ks::rootFace(self->_dynamicChildren)->description() : str<"nil">());
}

void dealloc(Static* self, SEL cmd) {
  KSRelease(self->_renderingMap);
  KSRelease(self->_renderingStrings);
  KSRelease(self->_dynamicChildren);
  KSRelease(self->_elementName);
  KSRelease(self->_renderingData);
  ks::sendSuper<void>(&Static::_obrt_class, self, cmd);
}

// ---- Request phases.

void takeValues(Static* self, SEL, VLRequest* request, VLContext* context) {
  KSArray* children = self->_dynamicChildren;
  if (!children) return;
  context->appendZeroElementIDComponent();
  for (uint32_t i = 0, n = children->count(); i < n; i++) {
    ks::as<VLElement>(children->objectAtIndex(i))->takeValuesFromRequest_inContext(request, context);
    context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
}

id invokeAction(Static* self, SEL, VLRequest* request, VLContext* context) {
  KSArray* children = self->_dynamicChildren;
  if (!children) return nil;
  id result = nil;
  context->appendZeroElementIDComponent();
  for (uint32_t i = 0, n = children->count(); i < n && !result; i++) {
    result = ks::as<VLElement>(children->objectAtIndex(i))->invokeActionForRequest_inContext(request, context);
    if (!result) context->incrementLastElementIDComponent();
  }
  context->deleteLastElementIDComponent();
  return result;
}

// What one rendering walks with: the parts' strings and children are read
// in map order, so each handler moves its own cursor.
struct Walk {
  Static* element;
  VLResponse* response;
  VLContext* context;
  uint32_t string;
  uint32_t child;
  KSArray* data;  // the strings' bytes when the response takes them as they are, else nil
  // The children's items and count when they are an immutable concrete
  // array, whose items never move; else null and 0.
  id* children;
  uint32_t childCount;
  // Increments the element ID owes before the next child that is sent the
  // phase: a bare string written in place reads no ID, and the ID's last
  // component goes when the walk ends, so a child's number is made only
  // when a child that may read it comes.
  uint32_t owed;
};

// An element of one of the element's arrays, which never change once it is
// built: a concrete array's is read from its fields, without a send for
// every part of every rendering.
id partAt(KSArray* parts, uint32_t i) {
  if (ks::isConcreteArray(parts) && i < ks::concreteCount(parts)) return ks::concreteArray(parts)->_items[i];
  return parts->objectAtIndex(i);
}

void renderString(Walk& w) {
  uint32_t i = w.string++;
  if (w.data) w.response->appendContentData(ks::as<KSData>(partAt(w.data, i)));
  else w.response->appendContentString(ks::as<KSString>(partAt(w.element->_renderingStrings, i)));
}

void renderURL(Walk& w) {
  KSString* name = ks::as<KSString>(w.element->_renderingStrings->objectAtIndex(w.string++));
  id component = reinterpret_cast<id>(w.context->component());
  KSString* url =
      ks::send<KSString*>(component, sel<"urlForResourceNamed:ofType:">(), name, static_cast<KSString*>(nil));
  // The URLs the framework makes begin with the request's prefix: escaped
  // for the attribute they stand in. The name is the template's own text.
  if (url) {
    w.response->appendContentHTMLAttributeValue(url);
    return;
  }
  w.response->appendContentHTMLAttributeValue(ks::send<KSString*>(component, sel<"baseURL">()));
  w.response->appendContentCharacter('/');
  w.response->appendContentString(name);
}

// A bare string child is written without a send to it: the walk has
// looked at the request already.
void renderChild(Walk& w) {
  uint32_t i = w.child++;
  id child = i < w.childCount ? w.children[i] : partAt(w.element->_dynamicChildren, i);
  if (velora::templates::appendBareString(child, w.response)) {
    w.owed++;
    return;
  }
  vl::incrementLastElementIDComponentIn(w.context, w.owed);
  ks::as<VLElement>(child)->appendToResponse_inContext(w.response, w.context);
  w.owed = 1;
}

[[noreturn]] void renderUnknown(Walk&) { ks::raise(KSGenericException, "Error while rendering"); }

using Handler = void (*)(Walk&);

struct HandlerTable {
  Handler byCode[256];
  constexpr HandlerTable() : byCode() {
    for (Handler& h : byCode) h = renderUnknown;
    byCode[uint8_t{'S'}] = renderString;
    byCode[uint8_t{'U'}] = renderURL;
    byCode[uint8_t{'C'}] = renderChild;
  }
};
constexpr HandlerTable kHandlers;

// Writes the parts first to last, of which child is the index of the
// first child and string that of the first string; children tells whether
// a child is among them.
void walk(Static* self, VLResponse* response, VLContext* context, uint32_t first, uint32_t last, uint32_t child,
          uint32_t string, bool children) {
  const uint8_t* codes = static_cast<const uint8_t*>(self->_renderingMap->bytes());
  // Children keep the numbers they have in the whole element.
  if (children) vl::appendZeroElementIDComponentIn(context);
  if (vl::isFromClientComponentIn(context)) {
    if (children) vl::incrementLastElementIDComponentIn(context, child);
    for (uint32_t i = first; i <= last; i++) {
      if (codes[i] != 'C') continue;
      ks::as<VLElement>(self->_dynamicChildren->objectAtIndex(child++))->appendToResponse_inContext(response, context);
      vl::incrementLastElementIDComponentIn(context);
    }
  } else {
    KSArray* data = self->_renderingData && vl::contentEncodingOf(response) == self->_renderingEncoding
                        ? self->_renderingData
                        : nil;
    KSArray* kids = self->_dynamicChildren;
    bool fixed = kids && kids->isa == __KSConcreteArrayClass;
    Walk walk{self,
              response,
              context,
              string,
              child,
              data,
              fixed ? ks::concreteArray(kids)->_items : nullptr,
              fixed ? ks::concreteCount(kids) : 0,
              child};
    for (uint32_t i = first; i <= last; i++) kHandlers.byCode[codes[i]](walk);
  }
  if (children) vl::deleteLastElementIDComponentIn(context);
}

void appendRange(Static* self, SEL, VLResponse* response, VLContext* context, uint32_t first, uint32_t last) {
  KSData* map = self->_renderingMap;
  if (!map) return;
  uint32_t length = map->length();
  if (last >= length) last = length - 1;
  if (first > last) return;
  const uint8_t* codes = static_cast<const uint8_t*>(map->bytes());
  bool children = false;
  for (uint32_t i = first; i <= last && !children; i++) children = codes[i] == 'C';
  walk(self, response, context, first, last, velora::templates::indexOfChildInChildrenArray(map, first),
       indexOfStringInStringsArray(map, first), children);
}

// The whole map starts at the first child and string, and holds a child
// when the element has any (finishRenderingMap checks that the map and the
// parts agree).
void appendToResponse(Static* self, SEL, VLResponse* response, VLContext* context) {
  uint32_t length = self->_renderingMap ? self->_renderingMap->length() : 0;
  if (length) walk(self, response, context, 0, length - 1, 0, 0, self->_dynamicChildren != nil);
}

BOOL yes(Static*, SEL) { return YES; }
BOOL absorbsNothing(Static*, SEL, KSString*, char*) { return NO; }

}  // namespace

KS_CLASS_DEFINITION(VLHTMLStaticElement, VLElement);
KS_REGISTER_CLASS(VLHTMLStaticElement,
                  {ks::method<initWithAttributeString>("initWithName:attributeString:contentElements:"),
                   ks::method<initWithAttributeDictionary>("initWithName:attributeDictionary:contentElements:"),
                   ks::method<initWithRenderingMap>("_initWithRenderingMap:renderingStrings:dynamicChildren:"),
                   ks::method<setEndOfHTMLTag>("_setEndOfHTMLTag:"), ks::method<renderingMap>("renderingMap"),
                   ks::method<renderingStrings>("renderingStrings"), ks::method<dynamicChildren>("dynamicChildren"),
                   ks::method<elementName>("elementName"), ks::method<description>("description"),
                   ks::method<dealloc>("dealloc")},
                  {ks::method<initialize>("initialize"), ks::method<emptyElement>("_theEmptyElement"),
                   ks::method<setElementClassForName>("setElementClass:forName:"),
                   ks::method<elementClassForName>("_elementClassForName:")});
KS_REGISTER_CATEGORY(VLHTMLStaticElement, VLDerivedElementCreation, {},
                     {ks::method<elementWith<KSString*, "initWithName:attributeString:contentElements:">>(
                          "elementWithName:attributeString:contentElements:"),
                      ks::method<elementWith<KSDictionary*, "initWithName:attributeDictionary:contentElements:">>(
                          "elementWithName:attributeDictionary:contentElements:")});
KS_REGISTER_CATEGORY(VLHTMLStaticElement, urlElementMapping, {},
                     {ks::method<urlsForElementNamed>("urlsForElementNamed:"),
                      ks::method<addURLAttribute>("addURLAttribute:forElementNamed:")});
KS_REGISTER_CATEGORY(VLHTMLStaticElement, VLRequestHandling,
                     {ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                      ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                      ks::method<appendToResponse>("appendToResponse:inContext:"),
                      ks::method<appendRange>("appendToResponse:inContext:renderingFromIndex:toIndex:")},
                     {});
KS_REGISTER_CATEGORY(VLHTMLStaticElement, VLElementOptimization,
                     {ks::method<yes>("canBeFlattenedAtInitialization"), ks::method<yes>("compactHTMLTags"),
                      ks::method<absorbsNothing>("appendStringAtLeft:withMapping:"),
                      ks::method<absorbsNothing>("appendStringAtRight:withMapping:")},
                     {});
