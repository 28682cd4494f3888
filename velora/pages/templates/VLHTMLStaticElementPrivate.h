// What the static elements' files share and the template readers use:
// the text helpers of the rendering map.
#pragma once

#include <cstdint>

struct KSData;
struct KSMutableArray;
struct KSMutableData;
struct KSString;
struct VLHTMLStaticElement;
#include "runtime/obrt_types.h"

namespace velora::templates {

// Adds one part: its code byte and its string.
void appendPart(KSMutableData* map, KSMutableArray* strings, char code, KSString* text);
// The text with "<", ">" and "&" written as entities; the same object when
// none occurs.
KSString* escapedString(KSString* text);
// An immutable copy of the string, 8-bit when it is ASCII, which the
// response appends without converting.
KSString* prepared(KSString* text);
// One attribute as a static tag writes it: " KEY", " KEY=value" or
// " KEY=\"value\"".
KSString* attributeText(KSString* key, id value);
// The number of "C" bytes before position.
uint32_t indexOfChildInChildrenArray(KSData* map, uint32_t position);

// Compacts the parts into the element and keeps them; raises, leaving the
// element to its caller, when they do not agree.
void finishRenderingMap(VLHTMLStaticElement* element, KSMutableData* map, KSMutableArray* strings,
                        KSMutableArray* children);

}  // namespace velora::templates
