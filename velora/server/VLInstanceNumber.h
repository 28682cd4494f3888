// The instance number this process was given (the start-up option
// "VLInstanceNumber", or a monitor that assigns numbers), as the URLs a
// session writes carry it. Several instances of one application behind one
// web server tell their sessions' requests apart by it: the server sends a
// URL with a number to that instance and one without to any of them.
// Every path that assigns a number goes through VLApplication's
// _setInstanceNumber:, which keeps this copy for the request road.
#pragma once

#include <cstdint>

struct VLRequest;

namespace velora {

// The number assigned to this instance; -1 while none is.
int32_t assignedInstanceNumber();
// The number the URLs and the instance cookie of a request's session carry:
// the instance's own when one is assigned, else the request's (its URL's or
// its cookie's, -1 for none).
int32_t urlInstanceNumber(VLRequest* request);

}  // namespace velora
