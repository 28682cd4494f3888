// VLAppletResponseFault writes the applet group controller: every
// client-side applet appends one to the response right after its tag, and
// when the response is finalized the faults resolve in page order; the
// last one writes the one controller applet, listing the element IDs of
// all of them. What the faults of one response share (how many were made,
// the IDs resolved so far, the controller's archive text, the context ID
// of the rendering) lives in their VLAppletFaultGroup, which belongs to
// that response alone: two responses rendered at once never mix.
//
//   <applet code = brisen.client.velora.AppletGroupController.class width=2 height=2 codebase="/Velora/Java">
//   <param name=VLExpectedApplets value="(0.1, 0.3)"><param name=VLAssociationContextID value="2"></applet>
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSMutableArray;
struct KSString;
struct VLContext;
struct VLResponse;

// The shared state of the applet faults of one response.
struct VLAppletFaultGroup : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The group of the faults already in response, or a new one.
    VLAppletFaultGroup* groupForResponse(VLResponse* response) {
      return ks::send<VLAppletFaultGroup*>(this, ks::sel<"groupForResponse:">(), response);
    }
  };
  KS_CLASS_FACE(VLAppletFaultGroup)

  uint32_t _created;                   // faults made for the response
  KSMutableArray* _appletFaultElementIDs;  // resolved so far, in page order
  KSString* _agcArchiveString;         // `archive="..."` for the controller, or nil
  KSString* _contextID;                // of the rendering

  KSArray* appletFaultElementIDs() { return ks::send<KSArray*>(this, ks::sel<"appletFaultElementIDs">()); }
  void addAppletFaultElementID(KSString* elementID) {
    ks::send<void>(this, ks::sel<"addAppletFaultElementID:">(), elementID);
  }
  void resetAppletFaultElementIDs() { ks::send<void>(this, ks::sel<"resetAppletFaultElementIDs">()); }
};

struct VLAppletResponseFault : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The boolean user default "KSDebugAGC", read once per process.
    BOOL debugAppletGroupController() { return ks::send<BOOL>(this, ks::sel<"debugAppletGroupController">()); }
  };
  KS_CLASS_FACE(VLAppletResponseFault)

  KSString* _elementID;
  VLAppletFaultGroup* _group;  // retained
  uint32_t _ordinal;           // its place among the group's faults

  // Joins the group of the faults already in response (or starts one):
  // the new fault is the group's last.
  VLAppletResponseFault* initWithElementID_response(KSString* elementID, VLResponse* response) {
    return ks::send<VLAppletResponseFault*>(this, ks::sel<"initWithElementID:response:">(), elementID, response);
  }
  BOOL isLastAppletFault() { return ks::send<BOOL>(this, ks::sel<"isLastAppletFault">()); }
};
