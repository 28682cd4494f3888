// OVProxyDataSource's methods: each passed operation sends its selector to
// the delegate, with the object for inserting and deleting.
#include "ovcontrol/OVProxyDataSource.h"

#include "keelson/collections/KSArray.h"
#include "ovcontrol/OVEditingContext.h"

namespace {

using ks::sel;
using M = OVProxyDataSource;

M* init(M* self, SEL) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->_fetchSelector = sel<"fetchObjects">();
  self->_createSelector = sel<"createObject">();
  self->_insertSelector = sel<"insertObject:">();
  self->_deleteSelector = sel<"deleteObject:">();
  self->_editContextSelector = sel<"editingContext">();
  return self;
}

M* initWithDelegate(M* self, SEL, id delegate) {
  self = ks::asUnchecked<M>(self->init());
  if (self) self->_delegate = delegate;
  return self;
}

id delegate(M* self, SEL) { return self->_delegate; }
void setDelegate(M* self, SEL, id delegate) { self->_delegate = delegate; }

template <SEL M::*Field>
SEL selector(M* self, SEL) {
  return self->*Field;
}
template <SEL M::*Field>
void setSelector(M* self, SEL, SEL selector) {
  self->*Field = selector;
}

id createObject(M* self, SEL) { return ks::send<id>(self->_delegate, self->_createSelector); }
KSArray* fetchObjects(M* self, SEL) { return ks::as<KSArray>(ks::send<id>(self->_delegate, self->_fetchSelector)); }
OVEditingContext* editingContext(M* self, SEL) {
  return ks::as<OVEditingContext>(ks::send<id>(self->_delegate, self->_editContextSelector));
}
void insertObject(M* self, SEL, id object) { ks::send<void>(self->_delegate, self->_insertSelector, object); }
void deleteObject(M* self, SEL, id object) { ks::send<void>(self->_delegate, self->_deleteSelector, object); }
BOOL canDelete(M* self, SEL) { return ks::rootFace(self->_delegate)->respondsToSelector(self->_deleteSelector); }

}  // namespace

KS_CLASS_DEFINITION(OVProxyDataSource, OVDataSource);
KS_REGISTER_CLASS(OVProxyDataSource,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithDelegate>("initWithDelegate:"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<selector<&M::_fetchSelector>>("fetchSelector"),
                      ks::method<setSelector<&M::_fetchSelector>>("setFetchSelector:"),
                      ks::method<selector<&M::_createSelector>>("createSelector"),
                      ks::method<setSelector<&M::_createSelector>>("setCreateSelector:"),
                      ks::method<selector<&M::_insertSelector>>("insertSelector"),
                      ks::method<setSelector<&M::_insertSelector>>("setInsertSelector:"),
                      ks::method<selector<&M::_deleteSelector>>("deleteSelector"),
                      ks::method<setSelector<&M::_deleteSelector>>("setDeleteSelector:"),
                      ks::method<selector<&M::_editContextSelector>>("editingContextSelector"),
                      ks::method<setSelector<&M::_editContextSelector>>("setEditingContextSelector:"),
                      ks::method<createObject>("createObject"),
                      ks::method<fetchObjects>("fetchObjects"),
                      ks::method<editingContext>("editingContext"),
                      ks::method<insertObject>("insertObject:"),
                      ks::method<deleteObject>("deleteObject:"),
                      ks::method<canDelete>("canDelete"),
                  },
                  {},
                  {
                      ks::ivar<&M::_delegate>("_delegate"),
                      ks::ivar<&M::_fetchSelector>("_fetchSelector"),
                      ks::ivar<&M::_createSelector>("_createSelector"),
                      ks::ivar<&M::_insertSelector>("_insertSelector"),
                      ks::ivar<&M::_deleteSelector>("_deleteSelector"),
                      ks::ivar<&M::_editContextSelector>("_editContextSelector"),
                  });
