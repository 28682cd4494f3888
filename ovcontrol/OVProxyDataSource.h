// OVProxyDataSource passes fetching, creating, inserting, deleting and the
// editing context to a delegate, each through a selector that can be
// changed; by default the selectors have the data source's own names. The
// delegate is not retained.
//
//   OVProxyDataSource* source = OVProxyDataSource::class_()->alloc()->initWithDelegate(controller)->autorelease();
//   source->setFetchSelector(ks::sel<"currentItems">());
#pragma once

#include "ovcontrol/OVDataSource.h"

struct OVProxyDataSource : OVDataSource {
  KS_CLASS_FACE(OVProxyDataSource)

  id _delegate;  // not retained
  SEL _fetchSelector;
  SEL _createSelector;
  SEL _insertSelector;
  SEL _deleteSelector;
  SEL _editContextSelector;

  OVProxyDataSource* initWithDelegate(id delegate) {
    return ks::send<OVProxyDataSource*>(this, ks::sel<"initWithDelegate:">(), delegate);
  }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  SEL fetchSelector() { return ks::send<SEL>(this, ks::sel<"fetchSelector">()); }
  void setFetchSelector(SEL selector) { ks::send<void>(this, ks::sel<"setFetchSelector:">(), selector); }
  SEL createSelector() { return ks::send<SEL>(this, ks::sel<"createSelector">()); }
  void setCreateSelector(SEL selector) { ks::send<void>(this, ks::sel<"setCreateSelector:">(), selector); }
  SEL insertSelector() { return ks::send<SEL>(this, ks::sel<"insertSelector">()); }
  void setInsertSelector(SEL selector) { ks::send<void>(this, ks::sel<"setInsertSelector:">(), selector); }
  SEL deleteSelector() { return ks::send<SEL>(this, ks::sel<"deleteSelector">()); }
  void setDeleteSelector(SEL selector) { ks::send<void>(this, ks::sel<"setDeleteSelector:">(), selector); }
  SEL editingContextSelector() { return ks::send<SEL>(this, ks::sel<"editingContextSelector">()); }
  void setEditingContextSelector(SEL selector) {
    ks::send<void>(this, ks::sel<"setEditingContextSelector:">(), selector);
  }
};
