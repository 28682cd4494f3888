// _OVHTTPInitialAction is the direct action componentURL
// (".../wa/_OVHTTPInitialAction/componentURL"): a desktop client that
// starts outside a page asks it for the URL its messages go to and its
// session's ID, in one body the client reads with a fresh coder.
#pragma once

#include "velora/server/VLDirectAction.h"

struct VLResponse;

struct _OVHTTPInitialAction : VLDirectAction {
  KS_CLASS_FACE(_OVHTTPInitialAction)

  VLResponse* componentURLAction() { return ks::send<VLResponse*>(this, ks::sel<"componentURLAction">()); }
};
