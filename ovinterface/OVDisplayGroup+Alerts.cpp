// OVDisplayGroup's alert panels, with texts from the library's strings
// table: the one-button form asks the delegate first; the three-button
// form answers the button chosen.
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVDisplayGroupSupport.h"
#include "ovinterface/OVInterfaceLocalization.h"
#include "platform/glasswork/KSAlertPanel.h"

namespace {

using ks::sel;
using ks::str;
using M = OVDisplayGroup;

// The message is an argument, never the format: an exception's reason may
// hold "%".
void presentAlert(M* self, SEL, KSString* title, KSString* message) {
  KSString* localTitle = _OVLocalString(title ? title : str<"">());
  KSString* localMessage = _OVLocalString(message ? message : str<"">());
  SEL question = sel<"displayGroup:shouldDisplayAlertWithTitle:message:">();
  if (ov::displaygroup::asks(self, question) &&
      !ks::send<BOOL>(self->_delegate, question, self, localTitle, localMessage))
    return;
  KSRunAlertPanel(localTitle, str<"%@">(), nullptr, nullptr, nullptr, localMessage);
}

int presentAlertWithButtons(M*, SEL, KSString* title, KSString* message, KSString* defaultButton,
                            KSString* alternateButton, KSString* otherButton) {
  return _OVLocalPanel(title ? title : str<"">(), message ? message : str<"">(), defaultButton, alternateButton,
                       otherButton);
}

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, Alerts,
                     {
                         ks::method<presentAlert>("_presentAlertWithTitle:message:"),
                         ks::method<presentAlertWithButtons>(
                             "_presentAlertWithTitle:message:defaultButton:alternateButton:otherButton:"),
                     });
