// The component-action handler path, taken apart: the page name, session
// ID, context ID and element ID that a component URL's handler path carries,
//
//   [page-name "/"] [session-ID "/"] context-ID "." element-ID
//
// as the request values named by VLRequestValuePageName ("vlpage"),
// VLRequestValueSessionID ("vlsid"), VLRequestValueContextID ("vlcid") and
// VLRequestValueSenderID ("vleid"). The component request handler calls it.
#pragma once

#include "runtime/ks_runtime.h"

struct KSArray;
struct KSMutableDictionary;

namespace vl {

// The values of the handler path's segments (split at "/"). With no
// segments the answer is empty and the request is not consulted; when the
// path names no session ID, request's formValueForKey: and then its
// cookieValueForKey: for "vlsid" are asked (request may be nil). An
// autoreleased mutable dictionary.
KSMutableDictionary* componentActionValues(KSArray* segments, id request);

}  // namespace vl
