// VLHTMLDynamicElement, the base of the dynamic elements that write one
// HTML tag: the subclass names the tag (elementName) and keeps its own
// bindings; every binding it leaves becomes an attribute. The base
// compiles, once, a rendering map with the static element's codes plus
// its own:
//
//   's' a bound attribute: its name is the part's string, its value the
//       association's, written escaped in double quotes; the 'A' after it
//       belongs to it
//   'A' a bound value, escaped, in double quotes
//   'a' a bound URL, completed like a 'U' part when relative, escaped
//   'W' where the subclass writes the attributes only it knows
//
// Constant attributes become static text; the strings, children and
// associations are read in map order, so rendering keeps its cursors on
// the stack and the element is shared by every thread.
//
//   <IMG WIDTH=100 ALT="two words" USEMAP="|map.gif|" BORDER=|bound|>
//   map "SUSsAS"
#pragma once

#include <cstdint>

#include "velora/pages/elements/VLDynamicElement.h"

struct KSData;
struct KSMutableArray;
struct KSMutableData;

struct VLHTMLDynamicElement : VLDynamicElement {
  template <class Self>
  struct Meta : VLDynamicElement::Meta<Self> {
    // YES places a 'W' part before the ">" of the start tag.
    BOOL hasVeloraAssociations() { return ks::send<BOOL>(this, ks::sel<"hasVeloraAssociations">()); }
    // YES evaluates even constant attributes at every rendering.
    BOOL escapeHTML() { return ks::send<BOOL>(this, ks::sel<"escapeHTML">()); }
    // Off while pages are generated: static text beside an element stays
    // in its parent.
    void setDynamicElementCompaction(BOOL on) {
      ks::send<void>(this, ks::sel<"setDynamicElementCompaction:">(), on);
    }
  };
  KS_CLASS_FACE(VLHTMLDynamicElement)

  KSData* _renderingMap;            // nil when empty
  KSArray* _renderingStrings;       // of the 'S', 's' and 'U' parts; nil when empty
  KSArray* _dynamicChildren;        // of the 'C' parts; nil when empty
  KSArray* _attributeAssociations;  // of the 's' (with its 'A'), 'A' and 'a' parts; nil when empty

  VLHTMLDynamicElement* initWithName_associations_template(KSString* name, KSDictionary* associations,
                                                           VLElement* contents) {
    return ks::send<VLHTMLDynamicElement*>(this, ks::sel<"initWithName:associations:template:">(), name,
                                           associations, contents);
  }
  // Only the root initialiser: for subclasses that render themselves.
  VLHTMLDynamicElement* initWithName_associations_contentElements(KSString* name, KSDictionary* associations,
                                                                  KSArray* content) {
    return ks::send<VLHTMLDynamicElement*>(this, ks::sel<"initWithName:associations:contentElements:">(), name,
                                           associations, content);
  }
  // Builds the program from the bindings the subclass left.
  VLHTMLDynamicElement* initWithName_attributeAssociations_contentElements(KSString* name,
                                                                           KSDictionary* attributes,
                                                                           KSArray* content) {
    return ks::send<VLHTMLDynamicElement*>(this, ks::sel<"initWithName:attributeAssociations:contentElements:">(),
                                           name, attributes, content);
  }
  KSString* elementName() { return ks::send<KSString*>(this, ks::sel<"elementName">()); }
  KSData* renderingMap() { return ks::send<KSData*>(this, ks::sel<"renderingMap">()); }
  KSArray* renderingStrings() { return ks::send<KSArray*>(this, ks::sel<"renderingStrings">()); }
  KSArray* dynamicChildren() { return ks::send<KSArray*>(this, ks::sel<"dynamicChildren">()); }
  KSArray* attributeAssociations() { return ks::send<KSArray*>(this, ks::sel<"attributeAssociations">()); }
  // Renders the parts from first to last, both included.
  void appendToResponse_inContext_renderingFromIndex_toIndex(VLResponse* response, VLContext* context,
                                                             uint32_t first, uint32_t last) {
    ks::send<void>(this, ks::sel<"appendToResponse:inContext:renderingFromIndex:toIndex:">(), response, context,
                   first, last);
  }
  uint32_t veloraAssociationsCount() { return ks::send<uint32_t>(this, ks::sel<"veloraAssociationsCount">()); }
  void appendVeloraAssociationsToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"appendVeloraAssociationsToResponse:inContext:">(), response, context);
  }
  BOOL compactHTMLTags() { return ks::send<BOOL>(this, ks::sel<"compactHTMLTags">()); }
};

// An elementName that leaves the tag opening to the subclass: it writes
// "<IMG" or "<INPUT" itself before the base renders the rest.
extern KSString* const VLHTMLElementNameChosenByContext;  // "ELEMENTCHOSENBYCONTEXT"
