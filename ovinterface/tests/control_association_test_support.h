// What the control, text and action association tests share: a window of
// the display group tests' fixture, typing into it through the kit's
// scripted driver, and a person whose name refuses "Nobody" as the model's
// validation would.
#pragma once

#include <string>

#include "ovinterface/tests/display_group_test_support.h"

struct KSMutableDictionary;
struct KSView;
struct KSWindow;

// A person of name and other keys: "Nobody" is refused by validation.
struct CAPerson : KSObject {
  KS_CLASS_FACE(CAPerson)
  KSMutableDictionary* _values;
};

namespace ovitest {

// A new person with only a name (autoreleased).
CAPerson* checkedPerson(const char* name);

class ControlWindowTest : public DisplayGroupTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Handles the events queued (the driver's too) until none came for quiet seconds.
  void pump(double quiet = 0.05);
  // Types text into the window's first responder, then the ending key if any.
  void type(const char* text, const char* ending = nullptr);
  // A view of class cls added to the window's content view, autoreleased.
  KSView* add(Class cls, float x, float y, float width, float height);
  static constexpr const char* title = "Associations";
  KSWindow* window = nullptr;  // retained
};

}  // namespace ovitest
