// The names under which a request carries its IDs: in component-action
// URLs, form values and cookies alike. Constant strings, the same object for
// the life of the process.
#pragma once

struct KSString;

extern "C" {
extern KSString* const VLRequestValueSessionID;  // "vlsid"
extern KSString* const VLRequestValueInstance;   // "vlinst"
extern KSString* const VLRequestValueContextID;  // "vlcid"
extern KSString* const VLRequestValueSenderID;   // "vleid"
extern KSString* const VLRequestValuePageName;   // "vlpage"
extern KSString* const VLRequestValueData;       // "vldata"
}
