// What the static element and template reader tests share: a page that
// knows some resources, a dynamic element that shows where it renders and
// may take the text beside it, and rendering into a string.
#pragma once

#include <string>

#include "velora/pages/elements/VLDynamicElement.h"
#include "velora/pages/elements/VLComponent.h"

struct KSMutableDictionary;

// Answers the URLs of the resources in _resources, nil for others.
struct VLTemplateTestPage : VLComponent {
  KS_CLASS_FACE(VLTemplateTestPage)
  KSMutableDictionary* _resources;
};

// Renders "[label]" between the texts it took on its left and right; takes
// them only when its "absorbs" binding is YES. Its action answers itself
// when its "acts" binding is YES; each phase notes the element ID.
struct VLTemplateTestTag : VLDynamicElement {
  KS_CLASS_FACE(VLTemplateTestTag)
  KSString* _label;
  KSString* _left;
  KSString* _right;
  BOOL _absorbs;
  BOOL _acts;
};

namespace vltest {

// A page whose base URL is "/base" and which knows the resources
// "known.gif" and "odd.gif" (whose URL holds a quote, "<", ">" and "&").
VLTemplateTestPage* testPage();
// A tag made in code, as a declaration would make it.
VLTemplateTestTag* testTag(const char* label, bool absorbs = false, bool acts = false);
// What the element writes for page.
std::string rendered(id element, VLTemplateTestPage* page = nullptr, VLContext* context = nullptr);
// The element IDs the tags saw, "label:phase:id" ("*" after the ID inside a
// form, "!" inside a submitted one) joined by spaces, since the last call.
std::string visits();
// The map as text and the strings joined by "|".
std::string mapOf(id element);
std::string stringsOf(id element);

}  // namespace vltest
