// Hivebox's compiled classes: the application, the session and the page
// Edit, whose form saves the chosen item. The list page Main and the direct
// action class Items are scripts among the resources.
#pragma once

#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLSession.h"

struct Application : VLApplication {
  KS_CLASS_FACE(Application)
};

struct Session : VLSession {
  KS_CLASS_FACE(Session)
};

struct KSMutableDictionary;

struct Edit : VLComponent {
  KS_CLASS_FACE(Edit)
  id item;                      // the item edited
  KSMutableDictionary* typed;   // field key -> the text submitted
  KSMutableDictionary* errors;  // field key (or "save") -> the message shown
};
