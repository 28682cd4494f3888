// The key procedure's text, as schema generation writes it, and a stand-in
// native doing what the text says on the caller's session, so that the
// procedure runs once the text creates it.
#pragma once

namespace ifxtest {

extern const char* const kKeyProcedureText;

// Registers the native ov_pk_for_table for every session of the process.
void registerKeyProcedure();

}  // namespace ifxtest
