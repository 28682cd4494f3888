// Two elements an action answers in place of a page. VLRedirectionElement
// answers 301 (permanent) or 302 with a "location", a relative URL
// completed from the component's resources or base URL; its body names
// the URL as a link. VLNoContentElement answers 204 with no body, so the
// browser keeps its page.
//
//   return VLRedirectionElement::class_()->redirectionWithURL_permanent(ks::str<"/elsewhere">(), NO);
#pragma once

#include "velora/pages/elements/VLElement.h"

struct VLRedirectionElement : VLElement {
  template <class Self>
  struct Meta : VLElement::Meta<Self> {
    Self* redirectionWithURL_permanent(KSString* url, BOOL permanent) {
      return ks::send<Self*>(this, ks::sel<"redirectionWithURL:permanent:">(), url, permanent);
    }
  };
  KS_CLASS_FACE(VLRedirectionElement)

  KSString* _url;
  BOOL _permanent;

  VLRedirectionElement* initWithURL_permanent(KSString* url, BOOL permanent) {
    return ks::send<VLRedirectionElement*>(this, ks::sel<"initWithURL:permanent:">(), url, permanent);
  }
  KSString* url() { return ks::send<KSString*>(this, ks::sel<"url">()); }
  BOOL permanent() { return ks::send<BOOL>(this, ks::sel<"permanent">()); }
  // The element rendered with a context of its own, which has no component.
  VLResponse* generateResponse() { return ks::send<VLResponse*>(this, ks::sel<"generateResponse">()); }
};

struct VLNoContentElement : VLElement {
  template <class Self>
  struct Meta : VLElement::Meta<Self> {
    Self* element() { return ks::send<Self*>(this, ks::sel<"element">()); }
  };
  KS_CLASS_FACE(VLNoContentElement)

  // As the redirection's: what a component action answers for a disabled link.
  VLResponse* generateResponse() { return ks::send<VLResponse*>(this, ks::sel<"generateResponse">()); }
};
