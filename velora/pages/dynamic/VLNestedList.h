// VLNestedList renders a tree of objects as nested HTML lists of links:
// each entry of "list" is a list item, the entry's "sublist" a list
// nested inside it, and a click on an entry at any depth sets "selection"
// to it and runs "action". An entry's link addresses the element's ID
// followed by the entry's index at each level (".1.0": the first entry
// of the second entry's sublist). The link text is escaped unless
// "escapeHTML" is false; "prefix" and "suffix" are markup, so never bind
// them to user data.
//
//   Tree: VLNestedList { list = roots; item = node; sublist = node.children;
//                        displayString = node.name; selection = chosen; action = show; }
//   <ul><li><a href="/.../1.0">a</a>
//   <li><a href="/.../1.1">b</a>
//   <ul><li><a href="/.../1.1.0">c</a>
//   </ul></ul>
#pragma once

#include "velora/pages/elements/VLDynamicElement.h"

struct VLNestedList : VLDynamicElement {
  KS_CLASS_FACE(VLNestedList)

  VLAssociation* _list;
  VLAssociation* _item;
  VLAssociation* _displayString;  // "displayString", else "value"
  VLAssociation* _escapeHTML;
  VLAssociation* _sublist;
  VLAssociation* _action;
  VLAssociation* _selection;
  VLAssociation* _index;
  VLAssociation* _level;
  VLAssociation* _isOrdered;
  VLAssociation* _prefix;
  VLAssociation* _suffix;
  BOOL _defaultEscapeHTML;  // used when "escapeHTML" is not bound

  // The entry the path of index texts names, going down through
  // "sublist" (setting "item" to each entry on the way); nil when a text
  // is no decimal index below its array's count.
  id objectAtIndexPath_inList_inComponent(KSArray* path, KSArray* list, id component) {
    return ks::send<id>(this, ks::sel<"objectAtIndexPath:inList:inComponent:">(), path, list, component);
  }
};
