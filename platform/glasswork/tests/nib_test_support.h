// What the interface-file tests share: the owner, inspector, custom view,
// stand-in and helper classes the test descriptions name, the paths of the
// compiled files, defaults set for a scope, and makers of damaged
// archives.
#pragma once

#include <string>
#include <vector>

#include "keelson/objects/KSObject.h"
#include "platform/glasswork/KSView.h"

struct KSData;
struct KSDictionary;
struct KSString;
struct KSTextField;
struct KSWindow;

// The owner of the order panel: window, nameField and helper have setters;
// amountField is reached through its instance variable only.
struct GWNibOwner : KSObject {
  KS_CLASS_FACE(GWNibOwner)
  KSWindow* window;
  KSTextField* nameField;
  id amountField;
  id helper;
  id lines;  // reached through its instance variable
  int confirmations;
  int wakes;
  std::vector<std::string> settersCalled;  // built in init, destroyed in dealloc
};

struct GWNibInspector : KSObject {
  KS_CLASS_FACE(GWNibInspector)
  id inspected;
};

// A view class gw-nibc does not have: the file names it, the load makes it.
struct GWNibCustomView : KSView {
  KS_CLASS_FACE(GWNibCustomView)
  KSView* partner;
};

// Answers nibInstantiate with a new GWNibHelper.
struct GWNibStandIn : KSObject {
  KS_CLASS_FACE(GWNibStandIn)
};
struct GWNibHelper : KSObject {
  KS_CLASS_FACE(GWNibHelper)
};

namespace gwtest {

// <test bundle>/Resources/<name>.nib
KSString* nibPath(const char* name);
// The description tests/nibs/<name>.nibtext without its leading comment lines.
std::string nibText(const char* name);
KSData* bytes(const char* text);
// data with every occurrence of from (same length) replaced by to.
KSData* patched(KSData* data, const char* from, const char* to);
KSData* prefix(KSData* data, uint32_t length);
// An interface file whose only object is a view that holds itself.
KSData* selfContainingView();

// Sets argument-domain defaults while it lives.
class ArgumentDefaults {
 public:
  ArgumentDefaults();
  ~ArgumentDefaults();
  ArgumentDefaults(const ArgumentDefaults&) = delete;
  ArgumentDefaults& operator=(const ArgumentDefaults&) = delete;
  void languages(const std::vector<std::string>& names);

 private:
  KSDictionary* saved_;
};

}  // namespace gwtest
