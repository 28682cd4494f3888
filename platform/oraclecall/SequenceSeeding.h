// The procedure the Oracle adaptor's schema generation creates to seed a
// key sequence: "ov_set_sequence", which draws the sequence it names until
// it reaches the largest counter in ov_temp_table. The server runs its
// PL/SQL; this library runs a native of the same effect for exactly that
// text, with any sequence name.
#pragma once

namespace oraclecall {

// Registers the native for every session of the process; once is enough.
void registerSequenceSeeding();

}  // namespace oraclecall
