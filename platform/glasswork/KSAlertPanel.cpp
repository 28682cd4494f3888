// The alert panels. Each alert is a panel of its own, made, run modally
// and released: its buttons (default at the right, alternate left of it,
// other at the left) carry the answer as their tag and stop the run with
// it. The driver hears of the alert before the run starts, so an alert
// the script does not expect fails at once, naming its texts.
#include "platform/glasswork/KSAlertPanel.h"

#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSPanel.h"
#include "platform/glasswork/KSTextField.h"

// Stops the alert's modal run with the pressed button's answer.
struct KSAlertResponder : KSObject {
  KS_CLASS_FACE(KSAlertResponder)
};

namespace {

constexpr float kWidth = 380, kHeight = 130, kButtonWidth = 90, kMargin = 16;

void buttonPressed(KSAlertResponder*, SEL, id sender) {
  KSApp->stopModalWithCode(ks::as<KSView>(sender)->tag());
}

std::string utf8(KSString* s) { return s ? s->UTF8String() : ""; }

KSTextField* label(KSView* content, KSRect frame, KSString* text, KSFont* font) {
  KSTextField* f = ks::as<KSTextField>(KSTextField::class_()->alloc()->initWithFrame(frame));
  f->setEditable(NO);
  f->setSelectable(NO);
  f->setBezeled(NO);
  f->setDrawsBackground(NO);
  f->setFont(font);
  f->setStringValue(text);
  content->addSubview(f);
  KSRelease(f);
  return f;
}

void button(KSView* content, float x, KSString* title, int answer, KSAlertResponder* responder) {
  KSButton* b = ks::as<KSButton>(KSButton::class_()->alloc()->initWithFrame(KSMakeRect(x, kMargin, kButtonWidth, 24)));
  b->setTitle(title);
  b->setTag(answer);
  b->setTarget(responder);
  b->setAction(ks::sel<"buttonPressed:">());
  content->addSubview(b);
  KSRelease(b);
}

}  // namespace

extern "C" int KSRunAlertPanelWithArguments(int style, KSString* title, KSString* message, KSString* defaultButton,
                                            KSString* alternateButton, KSString* otherButton, KSArgList arguments) {
  ks::AutoreleasePool pool;
  KSString* shownTitle = title ? title : ks::str<"">();
  KSString* text = message ? KSString::class_()->alloc()->initWithFormat_arguments(message, arguments)->autorelease()
                           : ks::str<"">();
  KSString* def = defaultButton ? defaultButton : ks::str<"OK">();
  gw::ScriptedDriver::Alert alert{style, utf8(shownTitle), utf8(text), {utf8(def)}};
  if (alternateButton) alert.buttons.push_back(utf8(alternateButton));
  if (otherButton) alert.buttons.push_back(utf8(otherButton));

  KSApplication* app = KSApplication::class_()->sharedApplication();
  gw::ScriptedDriver* driver = gw::driverOf(app);
  if (!driver) {
    std::string buttons;
    for (const std::string& b : alert.buttons) buttons += (buttons.empty() ? "" : ", ") + b;
    KSLog(ks::str<"alert \"%@\": %@ [%s] answered with the default button">(), shownTitle, text, buttons.c_str());
    return KSAlertDefaultReturn;
  }
  driver->alertShown(alert);

  KSPanel* panel = ks::as<KSPanel>(KSPanel::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(450, 450, kWidth, kHeight), KSTitledWindowMask, KSBackingStoreBuffered, NO));
  panel->setTitle(shownTitle);
  panel->setLevel(KSModalPanelWindowLevel);
  KSAlertResponder* responder = KSAlertResponder::class_()->alloc()->init()->autorelease();
  KSView* content = panel->contentView();
  KSFont* plain = KSFont::class_()->systemFontOfSize(0);
  label(content, KSMakeRect(kMargin, kHeight - 34, kWidth - 2 * kMargin, 20), shownTitle,
        KSFont::class_()->boldSystemFontOfSize(0));
  label(content, KSMakeRect(kMargin, 50, kWidth - 2 * kMargin, kHeight - 88), text, plain);
  float x = kWidth - kMargin - kButtonWidth;
  button(content, x, def, KSAlertDefaultReturn, responder);
  if (alternateButton) button(content, x - kButtonWidth - 8, alternateButton, KSAlertAlternateReturn, responder);
  if (otherButton) button(content, kMargin, otherButton, KSAlertOtherReturn, responder);
  panel->center();
  panel->makeKeyAndOrderFront(nil);
  int answer = KSAlertDefaultReturn;
  // The panel goes however the run ends.
  struct Close {
    KSPanel* panel;
    ~Close() {
      panel->orderOut(nil);
      KSRelease(panel);
    }
  } close{panel};
  answer = app->runModalForWindow(panel);
  return answer;
}

KS_CLASS_DEFINITION(KSAlertResponder, KSObject);
KS_REGISTER_CLASS(KSAlertResponder, {ks::method<buttonPressed>("buttonPressed:")});
