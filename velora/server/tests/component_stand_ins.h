// Stand-ins for the component layer's VLComponent and VLComponentDefinition
// until that layer is built, with only the operations the application
// server calls on them. A component is an element whose three phases do
// nothing (its action answers nil); tests and the test application give
// their pages as compiled subclasses that override the phases. A
// definition makes instances of the compiled class its name's last path
// component names (VLComponent when none inherits from it). Linked into
// the tests and into VLTestApplication.
#pragma once

#include "velora/pages/elements/VLElement.h"

struct KSString;
struct VLContext;

struct VLComponent : VLElement {
  KS_CLASS_FACE(VLComponent)

  KSString* _name;
  VLContext* _context;  // while awake; not retained, since the context's session keeps the page
  id _definition;
  BOOL _isPage;
};

struct VLComponentDefinition : KSObject {
  KS_CLASS_FACE(VLComponentDefinition)

  KSString* _name;
  KSString* _path;
  KSString* _baseURL;
  KSString* _frameworkName;
  Class _componentClass;
  int _clears;            // how often _clearCache was sent
  BOOL _cachingEnabled;   // YES unless a test changes it

  VLComponentDefinition* initWithName_path_baseURL_frameworkName(KSString* name, KSString* path, KSString* baseURL,
                                                                 KSString* framework) {
    return ks::send<VLComponentDefinition*>(this, ks::sel<"initWithName:path:baseURL:frameworkName:">(), name, path,
                                            baseURL, framework);
  }
};
