// What the pop-up and combo box association tests share: a list group of
// departments (dictionaries with a name and a tag) and a group of their
// owners (dictionaries whose "dept" is a department and "deptName" and
// "tag" its name and number), both without a data source; the controls in
// a window the driver can reach; the events pumped until the display is
// quiet.
#pragma once

#include <initializer_list>
#include <string>

#include "ovinterface/tests/display_group_test_support.h"

struct KSMutableDictionary;
struct KSWindow;
struct OVDisplayGroup;

namespace ovitest {

class ChoiceListTest : public DisplayGroupTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A department; a nil name leaves the key out.
  static KSMutableDictionary* department(const char* name, int tag = 0);
  // Replaces the list's objects and ends the event.
  void listDepartments(std::initializer_list<KSMutableDictionary*> departments);
  // Sends the events queued, until none comes for quiet seconds.
  void pump(double quiet = 0.05);
  static std::string textOf(id value);

  KSWindow* window = nullptr;      // "Choices", retained
  OVDisplayGroup* list = nullptr;  // retained
  OVDisplayGroup* owners = nullptr;  // retained; one owner, selected
  KSMutableDictionary* owner = nullptr;
};

}  // namespace ovitest
