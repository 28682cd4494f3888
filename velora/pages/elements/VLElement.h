// VLElement, the root of every node of a component's template (the nodes
// a declaration builds derive from VLDynamicElement). One parsed template
// serves every instance of its component on every thread, so an element is
// immutable once built and keeps no per-request state: what varies lives
// in the VLContext (current component, element ID, request, response) and
// in the components.
//
// A request passes over the tree in three phases, each sent to the root
// and passed down by every element with children:
//
//   root->takeValuesFromRequest_inContext(request, context);
//   id result = root->invokeActionForRequest_inContext(request, context);
//   root->appendToResponse_inContext(response, context);
//
// An element with children appends a "0" component to the context's
// element ID before its first child, increments it after each child and
// deletes it after the last; in the action phase it stops at the first
// child that answers non-nil, restoring the element ID first.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct VLContext;
struct VLRequest;
struct VLResponse;

struct VLElement : KSObject {
  KS_CLASS_FACE(VLElement)

  // ---- Request handling; the defaults do nothing and answer nil.
  void takeValuesFromRequest_inContext(VLRequest* request, VLContext* context) {
    ks::send<void>(this, ks::sel<"takeValuesFromRequest:inContext:">(), request, context);
  }
  id invokeActionForRequest_inContext(VLRequest* request, VLContext* context) {
    return ks::send<id>(this, ks::sel<"invokeActionForRequest:inContext:">(), request, context);
  }
  void appendToResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"appendToResponse:inContext:">(), response, context);
  }

  // ---- Generation: records the element in the application's element tree
  // table, when page generation made one, with the associations, the name
  // under "VeloridTagName" and a non-empty contents array under
  // "VeloridContents".
  void _insertInElementsTreeTableWithName_associations_contents(KSString* name, KSDictionary* associations,
                                                                KSArray* contents) {
    ks::send<void>(this, ks::sel<"_insertInElementsTreeTableWithName:associations:contents:">(), name, associations,
                   contents);
  }
};
