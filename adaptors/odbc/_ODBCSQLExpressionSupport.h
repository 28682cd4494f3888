// What the files of ODBCSQLExpression share: the two ways of reaching a
// data source's driver and type information. The cached form reads the
// model's connection dictionary and never connects; the filled form connects
// once, through ODBCAdaptor, when the entry is absent.
#pragma once

struct KSDictionary;
struct KSString;
struct OVEntity;
struct OVModel;

namespace odbc {

// The "driverInfo" entry of the model's connection dictionary; nil when
// absent or when there is no model.
KSDictionary* cachedDriverInfo(OVModel* model);
KSDictionary* cachedDriverInfo(OVEntity* entity);
// The entries filled on demand (ODBCAdaptor's +driverInfoForModel: and
// +typeInfoForModel:); an entry already present is read without a look-up.
KSDictionary* filledDriverInfo(OVModel* model);
KSDictionary* filledTypeInfo(OVModel* model);
// Whether info holds key with exactly the text value.
bool infoEquals(KSDictionary* info, KSString* key, KSString* value);

}  // namespace odbc
