// The category OVClassDescriptionPrimitives of KSObject: every object asks
// its class description for its keys, inverses, delete rules and awakening.
// The description is found through the class named OVClassDescription, so
// this layer needs no model; without that class or a description the
// messages go to nil and answer nil, NO or 0.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

id classDescription(KSObject* self, SEL) {
  Class registry = obrt_getClass("OVClassDescription");
  if (!registry) return nil;
  return ks::send<id>(registry, sel<"classDescriptionForClass:">(), self->getClass());
}

// The root ignores the context, description and global ID; the generic
// record overrides this to keep them.
id initWithEditingContextClassDescriptionGlobalID(KSObject* self, SEL, id, id, id) { return self->init(); }

// The four key lists and the entity name, asked of the description as they are.
template <ks::FixedString Name>
id askDescription(KSObject* self, SEL) {
  return ks::send<id>(self->classDescription(), sel<Name>());
}
// The operations that take a relationship key.
template <class R, ks::FixedString Name>
R askDescriptionForKey(KSObject* self, SEL, KSString* key) {
  return ks::send<R>(self->classDescription(), sel<Name>(), key);
}

id superClassDescription(KSObject*, SEL) { return nil; }

id userPresentableDescription(KSObject* self, SEL) {
  return ks::send<id>(self->classDescription(), sel<"userPresentableDescriptionForObject:">(), self);
}
id validateForDelete(KSObject* self, SEL) {
  return ks::send<id>(self->classDescription(), sel<"validateObjectForDelete:">(), self);
}
void awakeFromInsertion(KSObject* self, SEL, id context) {
  ks::send<void>(self->classDescription(), sel<"awakeObject:fromInsertionInEditingContext:">(), self, context);
}
void awakeFromFetch(KSObject* self, SEL, id context) {
  ks::send<void>(self->classDescription(), sel<"awakeObject:fromFetchInEditingContext:">(), self, context);
}
void propagateDelete(KSObject* self, SEL, id context) {
  ks::send<void>(self->classDescription(), sel<"propagateDeleteForObject:editingContext:">(), self, context);
}

}  // namespace

KS_REGISTER_CATEGORY(
    KSObject, OVClassDescriptionPrimitives,
    {ks::method<initWithEditingContextClassDescriptionGlobalID>("initWithEditingContext:classDescription:globalID:"),
     ks::method<classDescription>("classDescription"),
     ks::method<askDescription<"entityName">>("entityName"),
     ks::method<askDescription<"attributeKeys">>("attributeKeys"),
     ks::method<askDescription<"toOneRelationshipKeys">>("toOneRelationshipKeys"),
     ks::method<askDescription<"toManyRelationshipKeys">>("toManyRelationshipKeys"),
     ks::method<askDescriptionForKey<id, "inverseForRelationshipKey:">>("inverseForRelationshipKey:"),
     ks::method<askDescriptionForKey<int, "deleteRuleForRelationshipKey:">>("deleteRuleForRelationshipKey:"),
     ks::method<askDescriptionForKey<BOOL, "ownsDestinationObjectsForRelationshipKey:">>(
         "ownsDestinationObjectsForRelationshipKey:"),
     ks::method<askDescriptionForKey<id, "classDescriptionForDestinationKey:">>("classDescriptionForDestinationKey:"),
     ks::method<superClassDescription>("superClassDescription"),
     ks::method<userPresentableDescription>("userPresentableDescription"),
     ks::method<validateForDelete>("validateForDelete"),
     ks::method<awakeFromInsertion>("awakeFromInsertionInEditingContext:"),
     ks::method<awakeFromFetch>("awakeFromFetchInEditingContext:"),
     ks::method<propagateDelete>("propagateDeleteWithEditingContext:")});
