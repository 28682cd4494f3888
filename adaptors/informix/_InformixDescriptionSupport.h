// What the two model-description files of InformixChannel share: the
// settings they read, the refusal to describe on a closed channel, owner
// and table of a name, the column query's rows made into attributes, and
// the check that keeps names pasted into a describing statement plain.
#pragma once

#include <cstdint>

#include "runtime/obrt_send.h"
#include "runtime/obrt_types.h"

struct InformixAdaptor;
struct InformixChannel;
struct KSArray;
struct KSCharacterSet;
struct KSString;
struct OVAttribute;
struct OVEntity;

namespace informix::description {

// The category OVInformixDescriptionPrivate of KSString
// (KSString+OVInformixDescriptionPrivate.cpp): the string as a quoted
// literal, and the first character of the set at or after from
// (KSNotFound for none).
inline KSString* informixSQLStringValue(KSString* string) {
  return ks::send<KSString*>(string, ks::sel<"informixSQLStringValue">());
}
inline uint32_t indexOfCharacterFromSet(KSString* string, KSCharacterSet* set, uint32_t from) {
  return ks::send<uint32_t>(string, ks::sel<"indexOfCharacterFromSet:fromIndex:">(), set, from);
}

InformixAdaptor* adaptorOf(InformixChannel* self);

// The setting through the adaptor's informixDefaultValue:, nil when unset.
KSString* setting(InformixChannel* self, const char* key);
// Whether the setting is exactly "YES".
bool settingIsYes(InformixChannel* self, const char* key);

// Raises KSInternalInconsistencyException unless the channel is open: the
// interface layer would otherwise run on whichever connection is current.
void requireOpen(InformixChannel* self, SEL cmd);

// The text up to its first blank ("joe     " gives "joe").
KSString* cutAtBlank(KSString* text);

// A name split at its first dot into owner and table; without a dot the
// owner is defaultOwner.
struct OwnedName {
  KSString* owner;
  KSString* table;
};
OwnedName splitOwnedName(KSString* name, KSString* defaultOwner);

// A model object name for a database name: the name itself, or with
// beautify its first letter upper case and the others lower case
// (order_num gives Order_num).
KSString* modelName(KSString* name, bool beautify);

// One row of getColumnInfo made into an attribute: the column name cut at
// its first blank, a type code of 256 or more NOT NULL, the length carrying
// precision and scale for DECIMAL and MONEY.
OVAttribute* attributeForColumnRow(KSArray* row, bool beautify);
// The server type code of such a row, without its NOT NULL flag.
int32_t columnTypeOfRow(KSArray* row);

// Whether name is letters, digits and "_" (not starting with a digit);
// with owned set, two such names joined by one dot also are.
bool isPlainName(KSString* name, bool owned);

}  // namespace informix::description
