// VLActiveImage, a clickable image. Inside a form it is an image input
// that submits the form; outside one, an image in a link to its component
// action marked "ismap", so the browser appends the click as "?x,y";
// disabled, a plain image that never fires. The click is pushed into "x"
// and "y", looked up in the "imageMapFile" regions, and runs the first
// region's action, else "action", else redirects to "href".
//
//   Map: VLActiveImage { filename = "map.gif"; imageMapFile = "map.map"; action = home; x = clickX; y = clickY; }
//   <A href=".../vc/<session>/1.0.3"><IMG ismap src="/.../map.gif"></A>
#pragma once

#include "velora/pages/dynamic/VLGeometricRegion.h"
#include "velora/pages/forms/VLInput.h"

struct VLActiveImage : VLInput {
  KS_CLASS_FACE(VLActiveImage)

  VLAssociation* _file;  // "imageMapFile"
  VLAssociation* _action;
  VLAssociation* _href;
  VLAssociation* _src;
  VLAssociation* _xAssoc;
  VLAssociation* _yAssoc;
  VLAssociation* _target;
  VLAssociation* _filename;
  VLAssociation* _framework;
  VLAssociation* _data;
  VLAssociation* _mimeType;
  VLAssociation* _key;

  // The action of the first of the image-map regions holding point, else "action".
  VLAssociation* hitTest_inRegions(VLIntPoint* point, KSArray* regions) {
    return ks::send<VLAssociation*>(this, ks::sel<"hitTest:inRegions:">(), point, regions);
  }
  KSString* _frameworkNameInContext(VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"_frameworkNameInContext:">(), context);
  }
};
