// What the component tests share: compiled components of the fixtures in
// tests/data/Components (whose templates show values with VLTestShow) and
// an application whose definition cache is seeded from those directories.
#pragma once

#include <string>
#include <vector>

#include "velora/pages/elements/VLComponent.h"
#include "velora/pages/elements/VLComponentDefinition.h"
#include "velora/pages/elements/tests/test_show_element.h"
#include "velora/server/tests/session_test_support.h"


// The page of Sub/VLDefTestPage.vl; its settings set greeting.
struct VLDefTestPage : VLComponent {
  KS_CLASS_FACE(VLDefTestPage)
  KSString* greeting;
};

// The parent of VLBindingChild: the action ping counts and answers nil; it
// notes its awake and sleep hooks in the log.
struct VLBindingParent : VLComponent {
  KS_CLASS_FACE(VLBindingParent)
  KSString* title;
  KSString* note;
  KSArray* list;
  int pings;
};

// A child whose action bump adds "!" to its title and answers nil; it
// counts its renderings and notes its awake and sleep hooks in the log.
struct VLBindingChild : VLComponent {
  KS_CLASS_FACE(VLBindingChild)
  id fixed;
  KSString* title;
  id size;
  int renders;
};

// A VLBindingChild that takes its bindings only on demand.
struct VLLooseChild : VLBindingChild {
  KS_CLASS_FACE(VLLooseChild)
};

// Counts the template look-ups it asks for.
struct VLCountingPage : VLComponent {
  KS_CLASS_FACE(VLCountingPage)
  int lookUps;
};

// Its init never reaches VLComponent's.
struct VLSkipsSuperInit : VLComponent {
  KS_CLASS_FACE(VLSkipsSuperInit)
};

// A runtime class named like a component that is none.
struct VLNotAComponent : KSObject {
  KS_CLASS_FACE(VLNotAComponent)
};

// Notes "<label>:<component name>" in the log when a component wakes.
struct VLTestComponentObserver : KSObject {
  KS_CLASS_FACE(VLTestComponentObserver)
  const char* _label;
};

namespace vltest {

// The log the hooks and observers write to, emptied by each read.
std::string componentLog();
void noteInComponentLog(const std::string& entry);

// Puts the components awake in its contexts to sleep at its end, which
// breaks the context's and the components' hold on each other.
struct ComponentWorld : SessionWorld {
  std::vector<VLContext*> contexts;
  ~ComponentWorld();
  // A definition of name on the fixture directory dir (name + ".vl" when
  // null), placed in the application's definition cache.
  VLComponentDefinition* define(const char* name, const char* dir = nullptr);
  VLContext* newContext();
  // The page made by name through the application, awake in context and
  // put to sleep at the end of it.
  VLComponent* page(const char* name, VLContext* context);
  // The page's rendering as the page of context.
  std::string render(VLComponent* page, VLContext* context);
  // The page's action phase at senderID.
  id invoke(VLComponent* page, VLContext* context, const char* senderID);
};

// The path of a fixture directory.
std::string componentFixture(const char* dir);

}  // namespace vltest
