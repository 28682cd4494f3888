// The URL-valued elements, which only name their tag and their two
// attributes (see VLHTMLURLValuedElement.h for the URL they compute):
//
//   class             tag      URL attribute   action attribute   content
//   VLImage           IMG      src             value              none
//   VLFrame           FRAME    src             value              none
//   VLEmbeddedObject  EMBED    src             value              none
//   VLBody            BODY     background      backgroundValue    the template, then </BODY>
//
// VLResourceURL writes the URL alone (of a resource file, an action or
// page, or data), escaped, for use inside attribute values and scripts of
// a template; it has no plain-URL or direct-action case.
//
//   <IMG SRC="<velorid name=Logo/>">   Logo: VLResourceURL { filename = "logo.gif"; }
#pragma once

#include "velora/pages/dynamic/VLHTMLURLValuedElement.h"

struct VLImage : VLHTMLURLValuedElement {
  KS_CLASS_FACE(VLImage)
};
struct VLFrame : VLHTMLURLValuedElement {
  KS_CLASS_FACE(VLFrame)
};
struct VLEmbeddedObject : VLHTMLURLValuedElement {
  KS_CLASS_FACE(VLEmbeddedObject)
};
struct VLBody : VLHTMLURLValuedElement {
  KS_CLASS_FACE(VLBody)
};
struct VLResourceURL : VLHTMLURLValuedElement {
  KS_CLASS_FACE(VLResourceURL)
};
