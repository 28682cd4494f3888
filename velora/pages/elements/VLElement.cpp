// The methods of VLElement: the three request phases, which do nothing at
// the root, and the record page generation reads. Elements are built while
// a template is read, on any thread, but the table exists only while page
// generation runs, which reads one template at a time.
#include "velora/pages/elements/VLElement.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplication.h"

namespace {

void takeValues(VLElement*, SEL, VLRequest*, VLContext*) {}
id invokeAction(VLElement*, SEL, VLRequest*, VLContext*) { return nil; }
void appendToResponse(VLElement*, SEL, VLResponse*, VLContext*) {}

void insertInElementsTreeTable(VLElement* self, SEL, KSString* name, KSDictionary* associations, KSArray* contents) {
  KSMapTable* table = VLApplication::class_()->application()->_VLGlobalElementsTreeTable();
  if (!table) return;
  uint32_t capacity = (associations ? associations->count() : 0) + 2;
  KSMutableDictionary* entry = KSMutableDictionary::class_()->alloc()->initWithCapacity(capacity);
  if (associations) entry->addEntriesFromDictionary(associations);
  entry->setObject_forKey(name, ks::str<"VeloridTagName">());
  if (contents && contents->count()) entry->setObject_forKey(contents, ks::str<"VeloridContents">());
  KSMapInsert(table, self, entry);
  entry->release();
}

}  // namespace

KS_CLASS_DEFINITION(VLElement, KSObject);
KS_REGISTER_CLASS(VLElement,
                  {ks::method<takeValues>("takeValuesFromRequest:inContext:"),
                   ks::method<invokeAction>("invokeActionForRequest:inContext:"),
                   ks::method<appendToResponse>("appendToResponse:inContext:"),
                   ks::method<insertInElementsTreeTable>("_insertInElementsTreeTableWithName:associations:contents:")},
                  {});
