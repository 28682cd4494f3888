// VLCinemora embeds a Cinemora movie or panorama through the browser's
// plug-in: one EMBED tag whose attributes come from bindings, with the
// movie's hotspots, its link and its plug-in download page turned into
// component actions. Below the element's ID, hotspots are 1 to n in list
// order, the link n + 1 and the plug-in page n + 2; a click on a hotspot
// sets "selection" to it and runs "action". Every value it writes, the
// extra bindings' among them, goes out escaped in double quotes (HIDDEN is
// bare). "bgcolor" is accepted and not written.
//
//   Tour: VLCinemora { src = "tour.mov"; hotspotList = spots; selection = spot;
//                      action = show; loop = "palindrome"; autostart = 1; }
//   <EMBED SRC="/res/tour.mov" LOOP="PALINDROME" HOTSPOT3="/.../1.1" ... AUTOSTART="1">
#pragma once

#include "velora/pages/elements/VLDynamicElement.h"

struct KSMutableDictionary;

struct VLCinemora : VLDynamicElement {
  KS_CLASS_FACE(VLCinemora)

  KSMutableDictionary* _associations;  // the bindings not kept below: extra attributes
  VLAssociation* _src;
  VLAssociation* _filename;
  VLAssociation* _hotspotList;
  VLAssociation* _framework;
  VLAssociation* _width;
  VLAssociation* _height;
  VLAssociation* _action;
  VLAssociation* _selection;
  VLAssociation* _loop;
  VLAssociation* _volume;
  VLAssociation* _scale;
  VLAssociation* _pluginsPage;
  VLAssociation* _pluginsPageName;
  VLAssociation* _href;
  VLAssociation* _pageName;
  VLAssociation* _bgcolor;
  VLAssociation* _target;
  VLAssociation* _pan;
  VLAssociation* _tilt;
  VLAssociation* _fov;
  VLAssociation* _node;
  VLAssociation* _correction;
  VLAssociation* _cache;
  VLAssociation* _autoplay;
  VLAssociation* _hidden;
  VLAssociation* _playEveryFrame;
  VLAssociation* _controller;
  VLAssociation* _prefixHost;

  // Whether the binding's value answers intValue 1 ("YES" and "true" do not).
  BOOL booleanValueOfBinding_inComponent(VLAssociation* binding, id component) {
    return ks::send<BOOL>(this, ks::sel<"booleanValueOfBinding:inComponent:">(), binding, component);
  }
  // Appends ` TAG="value"`, the value escaped as an attribute value.
  void addToResponse_tag_value(VLResponse* response, KSString* tag, KSString* value) {
    ks::send<void>(this, ks::sel<"addToResponse:tag:value:">(), response, tag, value);
  }
  // The URL made absolute with the web server's host and port when
  // "prefixHost" is true and the request came through the web server.
  KSString* _prefixedURL_inContext(KSString* url, VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"_prefixedURL:inContext:">(), url, context);
  }
};
