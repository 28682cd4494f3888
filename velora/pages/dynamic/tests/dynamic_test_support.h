// What the dynamic element tests share: a page whose keys answer from a
// dictionary, and HTML elements built in code as a declaration would build
// them, with their bindings given as text.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "velora/pages/dynamic/VLHTMLDynamicElement.h"
#include "velora/pages/templates/tests/template_test_support.h"

// Answers valueForKey: from _values (nil for keys it lacks) and keeps
// the values bindings push there.
struct VLDynamicTestPage : VLTemplateTestPage {
  KS_CLASS_FACE(VLDynamicTestPage)
  KSMutableDictionary* _values;
};

// Writes the tag its "tag" binding names; the binding "own" (YES) makes
// the variant VLDynamicTestOwnElement write " OWN" in its 'W' part.
struct VLDynamicTestElement : VLHTMLDynamicElement {
  KS_CLASS_FACE(VLDynamicTestElement)
  KSString* _tag;
};
struct VLDynamicTestOwnElement : VLDynamicTestElement {
  KS_CLASS_FACE(VLDynamicTestOwnElement)
};
// Evaluates even constant attributes at rendering.
struct VLDynamicTestEscapingElement : VLDynamicTestElement {
  KS_CLASS_FACE(VLDynamicTestEscapingElement)
};

namespace vltest {

// A binding: "=text" a constant, anything else a key path.
using Binding = std::pair<const char*, const char*>;

KSDictionary* bindings(const std::vector<Binding>& given);
VLDynamicTestPage* dynamicPage(const std::vector<Binding>& values);
// A VLDynamicTestElement (or cls) for tag (null: none) with the attribute
// bindings and content (nil: none).
// The reason of what body raises, "" when it raises nothing.
std::string raisedReason(const std::function<void()>& body);
// A new autoreleased array of the items.
KSArray* arrayOf(std::initializer_list<id> items);

VLHTMLDynamicElement* htmlElement(const char* tag, const std::vector<Binding>& attributes, KSArray* content = nil,
                                  Class cls = nullptr);

}  // namespace vltest
