// VLClientSideScript writes a SCRIPT element for the browser, its script
// from exactly one of three sources: a resource file of the component or
// the application ("scriptFile"), a string the component computes
// ("scriptString") or a URL the browser loads ("scriptSource"). The
// language and every other attribute go out escaped in double quotes; the
// script text goes out raw, as a script must, so never bind it to user
// data. VLJavaScript and VLVBScript fix the language.
//
//   Greeting: VLJavaScript { scriptString = greetingScript; hideInComment = YES; }
//   <SCRIPT language="JavaScript">
//   <!-- Dynamic client side script from Velora
//   document.write("hello");
//   //-->
//   </SCRIPT>
#pragma once

#include "velora/pages/elements/VLDynamicElement.h"

struct KSMutableDictionary;

struct VLClientSideScript : VLDynamicElement {
  KS_CLASS_FACE(VLClientSideScript)

  VLAssociation* _scriptFile;           // nil when not bound
  VLAssociation* _scriptString;         // nil when not bound
  VLAssociation* _scriptSource;         // nil when not bound
  VLAssociation* _hideInComment;        // nil when not bound
  VLAssociation* _language;             // always bound
  KSMutableDictionary* _otherAttributes;  // attribute name -> VLAssociation
};

struct VLJavaScript : VLClientSideScript {
  KS_CLASS_FACE(VLJavaScript)
};

struct VLVBScript : VLClientSideScript {
  KS_CLASS_FACE(VLVBScript)
};
