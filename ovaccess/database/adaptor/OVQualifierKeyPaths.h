// The key-path functions that move qualifiers between entities: flattening
// a key path (flattened relationships replaced by their definitions),
// shortening a comparison with a related row's key into one with the source
// row's foreign key, and translating a key across a relationship path.
// Key paths are dot-separated names; every answer is autoreleased or one of
// the strings passed in.
#pragma once

struct KSString;
struct OVEntity;

// The key path with each relationship replaced by its definition path when
// flattened, else by its name, walking from entity; a component that names
// no relationship ends the walk and the rest is kept as written.
KSString* _FlattenRelationshipPath(KSString* keyPath, OVEntity* entity);

// relationshipPath.attributeName, shortened while the attribute is the
// destination attribute of a join of the path's last relationship: that
// component goes and the attribute becomes the join's source attribute. A
// path shortened to nothing answers the bare attribute name.
KSString* _OptimizeQualifierKeyPath(OVEntity* entity, KSString* relationshipPath, KSString* attributeName);

// The key (valid from entity) as seen from the destination entity of
// relationshipPath: the rest of a key that runs through the path, else the
// inverse path followed by the key.
KSString* _TranslateKeyAcrossRelationshipPath(KSString* key, KSString* relationshipPath, OVEntity* entity);
