#include "ovaccess/model/_OVEntityNameChanges.h"

// Starts above zero, so that a cache never filled never matches.
std::atomic<uint64_t> ov::entityNameChanges{1};
