// VLHTMLStaticElement, the fixed HTML of a template compiled once into a
// rendering map: one code byte per part, in output order, with the strings
// of the string parts and the children of the child parts beside it.
// Rendering walks the bytes through a table of one handler per code and
// writes prepared strings, so it parses nothing, formats nothing and takes
// no lock; every rendering of every thread shares the one element.
//
//   <IMG SRC=pic.gif ALT="a b">   map "SUS"   strings ("<IMG SRC=\"", "pic.gif", "\" ALT=\"a b\">")
//
// A "U" part is a relative URL, completed when written from the current
// component's resources (or its base URL and "/"). Static children are
// flattened into their parent when it is built, adjacent strings merged,
// and dynamic children may take the static text beside them; the same
// codes and compaction serve the HTML dynamic elements, which add codes
// of their own.
#pragma once

#include <cstdint>

#include "velora/pages/elements/VLElement.h"

struct KSData;
struct KSMutableArray;
struct KSMutableData;

struct VLHTMLStaticElement : VLElement {
  template <class Self>
  struct Meta : VLElement::Meta<Self> {
    // The one empty element: no map, strings, children or name.
    Self* _theEmptyElement() { return ks::send<Self*>(this, ks::sel<"_theEmptyElement">()); }
    // Registers cls for the element name (nil: the receiver's class name);
    // a nil class raises KSInvalidArgumentException.
    void setElementClass_forName(Class cls, KSString* name) {
      ks::send<void>(this, ks::sel<"setElementClass:forName:">(), cls, name);
    }
    Class _elementClassForName(KSString* name) {
      return ks::send<Class>(this, ks::sel<"_elementClassForName:">(), name);
    }
    // Autoreleased; sent to this class, a name registered for another
    // class (FORM) is forwarded there.
    id elementWithName_attributeString_contentElements(KSString* name, KSString* attributes, KSArray* content) {
      return ks::send<id>(this, ks::sel<"elementWithName:attributeString:contentElements:">(), name, attributes,
                          content);
    }
    id elementWithName_attributeDictionary_contentElements(KSString* name, KSDictionary* attributes,
                                                           KSArray* content) {
      return ks::send<id>(this, ks::sel<"elementWithName:attributeDictionary:contentElements:">(), name, attributes,
                          content);
    }
    // Attribute text after a tag name to a dictionary of upper-case keys
    // (nil when none) and back (nil for nil or an empty dictionary).
    KSDictionary* attributeDictionaryForString(KSString* text) {
      return ks::send<KSDictionary*>(this, ks::sel<"attributeDictionaryForString:">(), text);
    }
    KSString* stringForAttributeDictionary(KSDictionary* attributes) {
      return ks::send<KSString*>(this, ks::sel<"stringForAttributeDictionary:">(), attributes);
    }
    // The URL-valued attributes of an element name, upper case, or nil.
    KSArray* urlsForElementNamed(KSString* name) {
      return ks::send<KSArray*>(this, ks::sel<"urlsForElementNamed:">(), name);
    }
    void addURLAttribute_forElementNamed(KSString* attribute, KSString* name) {
      ks::send<void>(this, ks::sel<"addURLAttribute:forElementNamed:">(), attribute, name);
    }
    id charactersNeedingQuotes() { return ks::send<id>(this, ks::sel<"charactersNeedingQuotes">()); }
  };
  KS_CLASS_FACE(VLHTMLStaticElement)

  KSData* _renderingMap;         // nil when empty
  KSArray* _renderingStrings;    // the strings of the "S", "s" and "U" parts; nil when empty
  KSArray* _dynamicChildren;     // the children of the "C" parts; nil when empty
  KSString* _elementName;        // upper case; nil for text, comments and groups
  // The strings' bytes in _renderingEncoding (the responses' default when
  // the element was built), written as they are to a response in that
  // encoding; nil when a string does not convert.
  KSArray* _renderingData;
  uint32_t _renderingEncoding;

  VLHTMLStaticElement* initWithName_attributeString_contentElements(KSString* name, KSString* attributes,
                                                                    KSArray* content) {
    return ks::send<VLHTMLStaticElement*>(this, ks::sel<"initWithName:attributeString:contentElements:">(), name,
                                          attributes, content);
  }
  VLHTMLStaticElement* initWithName_attributeDictionary_contentElements(KSString* name, KSDictionary* attributes,
                                                                        KSArray* content) {
    return ks::send<VLHTMLStaticElement*>(this, ks::sel<"initWithName:attributeDictionary:contentElements:">(), name,
                                          attributes, content);
  }
  // Compacts and keeps the three parts; raises when they do not agree.
  VLHTMLStaticElement* _initWithRenderingMap_renderingStrings_dynamicChildren(KSMutableData* map,
                                                                              KSMutableArray* strings,
                                                                              KSMutableArray* children) {
    return ks::send<VLHTMLStaticElement*>(this, ks::sel<"_initWithRenderingMap:renderingStrings:dynamicChildren:">(),
                                          map, strings, children);
  }
  KSData* renderingMap() { return ks::send<KSData*>(this, ks::sel<"renderingMap">()); }
  KSArray* renderingStrings() { return ks::send<KSArray*>(this, ks::sel<"renderingStrings">()); }
  KSArray* dynamicChildren() { return ks::send<KSArray*>(this, ks::sel<"dynamicChildren">()); }
  KSString* elementName() { return ks::send<KSString*>(this, ks::sel<"elementName">()); }
  // Renders the parts from first to last, both included.
  void appendToResponse_inContext_renderingFromIndex_toIndex(VLResponse* response, VLContext* context,
                                                             uint32_t first, uint32_t last) {
    ks::send<void>(this, ks::sel<"appendToResponse:inContext:renderingFromIndex:toIndex:">(), response, context,
                   first, last);
  }
  BOOL canBeFlattenedAtInitialization() { return ks::send<BOOL>(this, ks::sel<"canBeFlattenedAtInitialization">()); }
  BOOL compactHTMLTags() { return ks::send<BOOL>(this, ks::sel<"compactHTMLTags">()); }
};

extern "C" {
// The codes of the rendering map.
extern const char StringMappingByte;                   // 'S' a string written as it is
extern const char AttributeKeyMappingByte;             // 's' a string, an attribute key of a dynamic element
extern const char StringURLMappingByte;                // 'U' a string, a relative URL completed when written
extern const char ChildMappingByte;                    // 'C' a child renders itself
extern const char AttributeAssociationMappingByte;     // 'A' a bound attribute value, escaped
extern const char AttributeAssociationURLMappingByte;  // 'a' a bound attribute value, as a URL
extern const char VeloraAssociationMappingByte;        // 'W' a dynamic element's own attributes

// YES for nil and for a value holding a comma, space, "/", ":", "#" or "%",
// unless it is already in double quotes.
BOOL need_quote(KSString* value);
// The index in the strings of the part at position (clamped to the map).
uint32_t indexOfStringInStringsArray(KSData* map, uint32_t position);
// Appends the content elements: static ones flattened, others as children.
void _VLCompactChildrenElements(KSMutableData** map, KSMutableArray** strings, KSMutableArray** children,
                                KSArray* content);
void _VLCompactHTMLTagsAndChildrenRenderingInformation(KSMutableData** map, KSMutableArray** strings,
                                                       KSArray* children);
// The same, keeping the opening tag apart; answers the position of its end.
uint32_t _VLCompactChildrenRenderingInformationAndReturnEndOfHTMLTag(KSMutableData** map, KSMutableArray** strings,
                                                                     KSArray* children);
}
