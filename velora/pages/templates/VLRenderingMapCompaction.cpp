// Flattening, merging and absorption of rendering maps, shared by static
// elements and the HTML dynamic elements. Removing a part removes its byte
// and its string; a child part is never removed, so the children array is
// only read.
#include <cstring>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "velora/pages/templates/VLHTMLStaticElement.h"
#include "velora/pages/templates/VLHTMLStaticElementPrivate.h"

namespace {

using ks::sel;

bool isString(uint8_t code) { return code == 'S' || code == 's' || code == 'U'; }
bool absorbable(uint8_t code) { return code == 'S' || code == 'U'; }
bool isChild(uint8_t code) { return code == 'C'; }

// The number of codes of a kind before position (clamped to the map).
uint32_t countBefore(KSData* map, uint32_t position, bool (*kind)(uint8_t)) {
  if (!map) return 0;
  uint32_t length = map->length();
  if (position > length) position = length;
  const uint8_t* bytes = static_cast<const uint8_t*>(map->bytes());
  uint32_t count = 0;
  for (uint32_t i = 0; i < position; i++) count += kind(bytes[i]);
  return count;
}

uint8_t* codes(KSMutableData* map) { return static_cast<uint8_t*>(map->mutableBytes()); }

void removePart(KSMutableData* map, KSMutableArray* strings, uint32_t position) {
  uint32_t length = map->length();
  strings->removeObjectAtIndex(indexOfStringInStringsArray(map, position));
  std::memmove(codes(map) + position, codes(map) + position + 1, length - position - 1);
  map->setLength(length - 1);
}

// The part at position joins the "S" part before it.
void mergeIntoPrevious(KSMutableData* map, KSMutableArray* strings, uint32_t position) {
  uint32_t later = indexOfStringInStringsArray(map, position);
  KSString* joined = ks::as<KSString>(strings->objectAtIndex(later - 1))
                         ->stringByAppendingString(ks::as<KSString>(strings->objectAtIndex(later)));
  strings->replaceObjectAtIndex_withObject(later - 1, joined);
  removePart(map, strings, position);
}

bool mergeable(KSMutableData* map, uint32_t position) {
  return codes(map)[position] == 'S' && codes(map)[position - 1] == 'S';
}

// Asks the child of the "C" part at position to take the string part at
// neighbour; removes that part when it does.
bool absorbed(KSMutableData* map, KSMutableArray* strings, KSArray* children, uint32_t position, uint32_t neighbour,
              SEL selector) {
  id child = children->objectAtIndex(velora::templates::indexOfChildInChildrenArray(map, position));
  if (!ks::rootFace(child)->respondsToSelector(selector)) return false;
  KSString* text = ks::as<KSString>(strings->objectAtIndex(indexOfStringInStringsArray(map, neighbour)));
  char* code = reinterpret_cast<char*>(codes(map) + neighbour);
  if (!ks::send<BOOL>(child, selector, text, code)) return false;
  removePart(map, strings, neighbour);
  return true;
}

// Left absorption: a child other than the first may take the text before
// it, except the part at keep.
void absorbLeft(KSMutableData* map, KSMutableArray* strings, KSArray* children, uint32_t* keep) {
  for (uint32_t i = 1; i < map->length(); i++) {
    if (codes(map)[i] != 'C' || !absorbable(codes(map)[i - 1])) continue;
    if (velora::templates::indexOfChildInChildrenArray(map, i) == 0) continue;
    if (keep && i - 1 == *keep) continue;
    if (absorbed(map, strings, children, i, i - 1, sel<"appendStringAtLeft:withMapping:">())) {
      if (keep && i - 1 < *keep) (*keep)--;
      i--;
    }
  }
}

// Right absorption: a child other than the last may take the text after
// it, except the last part when keepLast.
void absorbRight(KSMutableData* map, KSMutableArray* strings, KSArray* children, bool keepLast, uint32_t* end) {
  uint32_t last = children->count() - 1;
  for (uint32_t i = 0; i + 1 < map->length(); i++) {
    if (codes(map)[i] != 'C' || !absorbable(codes(map)[i + 1])) continue;
    if (velora::templates::indexOfChildInChildrenArray(map, i) == last) continue;
    if (keepLast && i + 2 == map->length()) continue;
    if (absorbed(map, strings, children, i, i + 1, sel<"appendStringAtRight:withMapping:">()) && end && i + 1 < *end)
      (*end)--;
  }
}

}  // namespace

namespace velora::templates {

uint32_t indexOfChildInChildrenArray(KSData* map, uint32_t position) { return countBefore(map, position, isChild); }

}  // namespace velora::templates

extern "C" {

uint32_t indexOfStringInStringsArray(KSData* map, uint32_t position) { return countBefore(map, position, isString); }

void _VLCompactChildrenElements(KSMutableData** map, KSMutableArray** strings, KSMutableArray** children,
                                KSArray* content) {
  SEL flattened = sel<"canBeFlattenedAtInitialization">();
  for (uint32_t i = 0, n = content ? content->count() : 0; i < n; i++) {
    id element = content->objectAtIndex(i);
    if (ks::rootFace(element)->respondsToSelector(flattened) && ks::send<BOOL>(element, flattened)) {
      VLHTMLStaticElement* inner = ks::as<VLHTMLStaticElement>(element);
      if (KSArray* texts = inner->renderingStrings()) (*strings)->addObjectsFromArray(texts);
      if (KSArray* kids = inner->dynamicChildren()) (*children)->addObjectsFromArray(kids);
      if (KSData* bytes = inner->renderingMap()) (*map)->appendData(bytes);
    } else {
      (*children)->addObject(element);
      uint8_t code = 'C';
      (*map)->appendBytes_length(&code, 1);
    }
  }
}

void _VLCompactHTMLTagsAndChildrenRenderingInformation(KSMutableData** map, KSMutableArray** strings,
                                                       KSArray* children) {
  for (uint32_t i = 1; i < (*map)->length();) {
    if (mergeable(*map, i)) mergeIntoPrevious(*map, *strings, i);
    else i++;
  }
  if (!children || !children->count()) return;
  absorbLeft(*map, *strings, children, nullptr);
  absorbRight(*map, *strings, children, false, nullptr);
}

uint32_t _VLCompactChildrenRenderingInformationAndReturnEndOfHTMLTag(KSMutableData** map, KSMutableArray** strings,
                                                                     KSArray* children) {
  uint32_t end = 0;
  bool found = false;
  for (uint32_t i = 1; i < (*map)->length();) {
    if (codes(*map)[i] != 'S') {
      i++;
      continue;
    }
    if (!found) {
      KSString* text = ks::as<KSString>((*strings)->objectAtIndex(indexOfStringInStringsArray(*map, i)));
      uint32_t n = text->length();
      if (n && text->characterAtIndex(n - 1) == '>') {
        found = true;
        end = i++;
        continue;
      }
    }
    if (i + 1 != (*map)->length() && i != end + 1 && codes(*map)[i - 1] == 'S') mergeIntoPrevious(*map, *strings, i);
    else i++;
  }
  if (children && children->count()) {
    absorbLeft(*map, *strings, children, found ? &end : nullptr);
    absorbRight(*map, *strings, children, true, found ? &end : nullptr);
  }
  if (found) {
    for (uint32_t i = 1; i <= end && i < (*map)->length();) {
      if (mergeable(*map, i)) {
        mergeIntoPrevious(*map, *strings, i);
        end--;
      } else {
        i++;
      }
    }
  }
  return end;
}

}  // extern "C"
