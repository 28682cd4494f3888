// Alert panels: a real panel of a title, a message and up to three
// buttons, run modally, answering 1 for the default button, 0 for the
// alternate and -1 for the other. A nil default title is "OK"; a nil
// alternate or other title leaves that button out. The message is a
// format filled with the arguments ("%@", "%s" ...); the title is shown as
// written. Under the scripted driver each alert is recorded and answered
// by the script (an alert it does not expect raises
// KSScriptedDriverException with the alert's texts); with no driver, as
// there is no display, the alert is logged and answered with its default
// button.
#pragma once

#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"

struct KSString;

enum : int { KSAlertDefaultReturn = 1, KSAlertAlternateReturn = 0, KSAlertOtherReturn = -1 };
enum : int { KSWarningAlertStyle = 0, KSInformationalAlertStyle = 1, KSCriticalAlertStyle = 2 };

extern "C" {
int KSRunAlertPanelWithArguments(int style, KSString* title, KSString* message, KSString* defaultButton,
                                 KSString* alternateButton, KSString* otherButton, KSArgList arguments);
}

template <class... A>
int KSRunAlertPanel(KSString* title, KSString* message, KSString* defaultButton, KSString* alternateButton,
                    KSString* otherButton, A... args) {
  return KSRunAlertPanelWithArguments(KSWarningAlertStyle, title, message, defaultButton, alternateButton,
                                      otherButton, ks::FormatArgs<A...>(args...).list());
}
template <class... A>
int KSRunInformationalAlertPanel(KSString* title, KSString* message, KSString* defaultButton,
                                 KSString* alternateButton, KSString* otherButton, A... args) {
  return KSRunAlertPanelWithArguments(KSInformationalAlertStyle, title, message, defaultButton, alternateButton,
                                      otherButton, ks::FormatArgs<A...>(args...).list());
}
template <class... A>
int KSRunCriticalAlertPanel(KSString* title, KSString* message, KSString* defaultButton, KSString* alternateButton,
                            KSString* otherButton, A... args) {
  return KSRunAlertPanelWithArguments(KSCriticalAlertStyle, title, message, defaultButton, alternateButton,
                                      otherButton, ks::FormatArgs<A...>(args...).list());
}
