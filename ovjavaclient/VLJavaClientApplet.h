// VLJavaClientApplet is the page component that joins a desktop client to
// its session: it keeps the page in the session's permanent page cache,
// holds the distribution context that answers the client, writes the
// applet tag with its parameters (its template, VLJavaClientApplet.vl in
// this library's resources) and vends the URL the client posts its
// messages to, whose action is handleClientRequest. A client that starts
// outside a page asks _OVHTTPInitialAction for that URL instead.
//
//   Client : VLJavaClientApplet { applicationClassName = "my.Application"; };
//
// Its bindings are read through valueForBinding: (it does not synchronize
// variables), each with the default its accessor names.
#pragma once

#include "velora/pages/elements/VLComponent.h"

struct KSDictionary;
struct KSString;
struct OVDistributionContext;
struct VLResponse;

// Posted through the default center with the component as object.
extern KSString* const VLJavaClientAppletWillDeallocNotification;
extern KSString* const VLJavaClientAppletDidVendComponentURLNotification;
// The session's values the component writes and the initial action reads:
// "_VLJavaClientAppletComponentURL" (the vended URL's text) and
// "_VLJavaClientAppletDistributionContext".

struct VLJavaClientApplet : VLComponent {
  KS_CLASS_FACE(VLJavaClientApplet)

  OVDistributionContext* _distributionContext;  // retained; made or taken from the binding on first use

  KSString* componentURL() { return ks::send<KSString*>(this, ks::sel<"componentURL">()); }
  VLResponse* handleClientRequest() { return ks::send<VLResponse*>(this, ks::sel<"handleClientRequest">()); }
  KSString* sessionID() { return ks::send<KSString*>(this, ks::sel<"sessionID">()); }
  OVDistributionContext* distributionContext() {
    return ks::send<OVDistributionContext*>(this, ks::sel<"distributionContext">());
  }
  KSString* archive() { return ks::send<KSString*>(this, ks::sel<"archive">()); }
  KSString* code() { return ks::send<KSString*>(this, ks::sel<"code">()); }
  KSString* codebase() { return ks::send<KSString*>(this, ks::sel<"codebase">()); }
  KSString* interfaceControllerClassName() { return ks::send<KSString*>(this, ks::sel<"interfaceControllerClassName">()); }
  KSString* applicationClassName() { return ks::send<KSString*>(this, ks::sel<"applicationClassName">()); }
  KSString* channelClassName() { return ks::send<KSString*>(this, ks::sel<"channelClassName">()); }
  BOOL shouldOmitInterfaceControllerClassName() {
    return ks::send<BOOL>(this, ks::sel<"shouldOmitInterfaceControllerClassName">());
  }
  BOOL shouldOmitApplicationClassName() { return ks::send<BOOL>(this, ks::sel<"shouldOmitApplicationClassName">()); }
  BOOL shouldOmitChannelClassName() { return ks::send<BOOL>(this, ks::sel<"shouldOmitChannelClassName">()); }
  KSDictionary* clientSideRequestApplicationParameters() {
    return ks::send<KSDictionary*>(this, ks::sel<"clientSideRequestApplicationParameters">());
  }
};
