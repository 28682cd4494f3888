// The bridge's configuration: nine values read once at bridge start, each
// the user default of its name or, when that is absent, the environment
// variable of its name, kept in exported variables of the same names.
#pragma once

#include "runtime/obrt_types.h"

extern "C" {

extern BOOL BRIDGEShowInterestingGoopForCreatedClasses;
extern BOOL BRIDGEUseAutoreleasePoolInThreadSafeFinalization;
extern BOOL BRIDGEShowCreatedClasses;
extern BOOL BRIDGEBypassKeyValueCoding;
extern BOOL BRIDGEStopLeakingObjects;      // YES unless configured NO
extern const char* BRIDGELogFileName;       // null: the system log
extern BOOL BRIDGELogExceptionsOnRaise;
extern BOOL BRIDGEShowRetainReleaseReplacements;
extern BOOL BRIDGEUseSecretStringConstructor;

// A user default present as a string decides by its first character ('Y'
// or 'y' YES, 'N' or 'n' NO, anything else or an empty value the default)
// and the environment is not asked; without the default the environment
// variable of that name decides the same way; else defaultValue.
BOOL _BRIDGEBooleanConfigurationValueWithName(const char* name, BOOL defaultValue);
// The user default's text, else the environment variable's, else
// defaultValue. The text lives as long as the process.
const char* _BRIDGEConfigurationValueWithName(const char* name, const char* defaultValue);

// Reads the nine values into their variables, in the table's order.
void _BRIDGEReadConfiguration(void);
}
