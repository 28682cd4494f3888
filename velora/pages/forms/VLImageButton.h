// VLImageButton, a graphical submit button: an image input whose click
// submits its form and runs the action of the "imageMapFile" region it
// hit, else "action"; a click always answers a page. A direct-action
// button ("actionClass", "directActionName") is named by its action path
// and followed by a hidden "VLSubmitAction" field with the same path, by
// which the direct-action handler tells it from the form's other buttons.
//
//   Go: VLImageButton { filename = "go.gif"; action = go; x = clickX; y = clickY; }
//   Buy: VLImageButton { src = "/images/buy.gif"; actionClass = "Shop"; directActionName = "buy"; }
//   <INPUT type=image name="Shop/buy" src="/images/buy.gif"><input type=hidden name=VLSubmitAction value="Shop/buy">
#pragma once

#include "velora/pages/dynamic/VLGeometricRegion.h"
#include "velora/pages/forms/VLInput.h"

struct VLImageButton : VLInput {
  KS_CLASS_FACE(VLImageButton)

  VLAssociation* _mapFileName;  // "imageMapFile"
  VLAssociation* _action;
  VLAssociation* _actionClass;
  VLAssociation* _directActionName;
  VLAssociation* _xAssoc;
  VLAssociation* _yAssoc;
  VLAssociation* _filename;
  VLAssociation* _framework;
  VLAssociation* _src;
  VLAssociation* _data;
  VLAssociation* _mimeType;
  VLAssociation* _key;

  VLAssociation* hitTest_inRegions(VLIntPoint* point, KSArray* regions) {
    return ks::send<VLAssociation*>(this, ks::sel<"hitTest:inRegions:">(), point, regions);
  }
  KSString* _frameworkNameInContext(VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"_frameworkNameInContext:">(), context);
  }
  // The image's URL from "filename", else "src", which must begin with "/".
  KSString* _imageURLInContext(VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"_imageURLInContext:">(), context);
  }
  // Writes the direct-action path, escaped: "Class/name", "name" for the
  // class DirectAction, or the one bound.
  void _appendDirectActionToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"_appendDirectActionToResponse:inContext:">(), response, context);
  }
};
