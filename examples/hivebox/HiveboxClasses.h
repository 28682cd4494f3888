// Hivebox's compiled classes: the application, the session and the two
// pages. Main lists the items fetched through the session's default
// editing context, each a link to Edit, whose form saves the chosen item.
#pragma once

#include "velora/pages/elements/VLComponent.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLSession.h"

struct KSArray;

struct Application : VLApplication {
  KS_CLASS_FACE(Application)
};

struct Session : VLSession {
  KS_CLASS_FACE(Session)
};

struct Main : VLComponent {
  KS_CLASS_FACE(Main)
  KSArray* items;  // fetched as the page is drawn, kept for its actions
  id item;         // the repetition's current item
};

struct Edit : VLComponent {
  KS_CLASS_FACE(Edit)
  id item;  // the item edited
};
