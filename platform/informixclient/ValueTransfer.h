// Values between the engine and the caller's descriptor entries: a fetched
// column into an entry of a client type, an input entry into a value to
// bind.
#pragma once

#include <optional>
#include <string>

#include "platform/informixclient/InformixClient.h"
#include "platform/informixclient/TypeCodes.h"
#include "platform/sqlstandin/Value.h"

namespace informixclient {

// Writes `value`, of a column of type `column` (none when it has no
// declared type), into the entry as its client type asks. Answers false
// with the reason when the value does not convert or the entry cannot
// hold it.
bool fetchInto(const sqlstandin::Value& value, const std::optional<ServerType>& column, ifx_sqlvar& entry,
               std::string* problem);

// Reads the value an input entry holds into `out`; false with the reason
// for an entry that cannot be read.
bool valueOfEntry(const ifx_sqlvar& entry, sqlstandin::Value* out, std::string* problem);

}  // namespace informixclient
