// The call interface's data areas as the object runtime encodes them, so
// that operations can take and answer pointers to them.
#pragma once

#include "platform/oraclecall/OracleCall.h"
#include "runtime/obrt_encoding.h"

KS_ENCODE_STRUCT(OracleLogonArea, "{OracleLogonArea=[64C]}");
KS_ENCODE_STRUCT(OracleHostArea, "{OracleHostArea=[256C]}");
KS_ENCODE_STRUCT(OracleCursorArea, "{OracleCursorArea=SSIS[54C]}");
