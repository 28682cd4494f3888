// OVEditingContext's collaborators: the delegate, the message handler and
// the editors. None is retained: the editors are kept in non-retaining value
// wrappers, in the order they were added, and whoever adds one removes it
// before it goes away. The exceptions are a delegate read from an archive
// and a delegate, message handler or editor that is the proxy of a plain
// Java object (the Java binding's natives), which nothing else may hold:
// the context keeps it until it is replaced or removed. Such an editor
// (_addRetainedEditor:) is the entry itself, retained by the list; an entry
// that is a value wrapper is an editor not retained.
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSValue.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVEditingContextPrivate.h"

namespace {

using M = OVEditingContext;

id delegate(M* self, SEL) { return self->_delegate; }
void setDelegate(M* self, SEL, id delegate) {
  id old = self->_delegate;
  bool owned = ov::ec::has(self, M::kOwnsDelegate);
  ov::ec::set(self, M::kOwnsDelegate, false);
  self->_delegate = delegate;
  if (owned) KSRelease(old);
}
id messageHandler(M* self, SEL) { return self->_messageHandler; }
void setMessageHandler(M* self, SEL, id handler) {
  id old = self->_messageHandler;
  bool owned = ov::ec::has(self, M::kOwnsMessageHandler);
  ov::ec::set(self, M::kOwnsMessageHandler, false);
  self->_messageHandler = handler;
  if (owned) KSRelease(old);
}

void addEditor(M* self, SEL, id editor) {
  self->_editors->addObject(KSValue::class_()->valueWithNonretainedObject(editor));
}
void addRetainedEditor(M* self, SEL, id editor) {
  if (editor) self->_editors->addObject(editor);
}

// The editor of an entry: a value wrapper's object, or the retained entry.
id editorOf(id entry) {
  if (auto* value = ks::asIfInstance<KSValue>(entry)) return value->nonretainedObjectValue();
  return entry;
}

// The latest entry goes first, so an editor added twice stays once.
void removeEditor(M* self, SEL, id editor) {
  for (uint32_t i = self->_editors->count(); i-- > 0;) {
    if (editorOf(self->_editors->objectAtIndex(i)) == editor) {
      self->_editors->removeObjectAtIndex(i);
      return;
    }
  }
}

KSArray* editors(M* self, SEL) {
  uint32_t count = self->_editors->count();
  KSMutableArray* editors = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) editors->addObject(editorOf(self->_editors->objectAtIndex(i)));
  return editors;
}

KSString* classInspectorClassName(M*, SEL) { return ks::str<"PZCustomClassInspector">(); }

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, Collaborators,
                     {
                         ks::method<delegate>("delegate"),
                         ks::method<setDelegate>("setDelegate:"),
                         ks::method<messageHandler>("messageHandler"),
                         ks::method<setMessageHandler>("setMessageHandler:"),
                         ks::method<addEditor>("addEditor:"),
                         ks::method<addRetainedEditor>("_addRetainedEditor:"),
                         ks::method<removeEditor>("removeEditor:"),
                         ks::method<editors>("editors"),
                     });
KS_REGISTER_CATEGORY(OVEditingContext, PZClassInspector,
                     {ks::method<classInspectorClassName>("classInspectorClassName")});
