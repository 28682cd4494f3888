// The process-wide table of unique C strings: one copy of each distinct
// string, made in the default zone on first request and never freed, so
// equal strings answer the same pointer for the life of the process.
#pragma once

extern "C" {
// The unique copy of string (null for null). Safe from any thread.
const char* _KSUniqueCString(const char* string);
}
