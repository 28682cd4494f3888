// The listener's look at the bytes a connection has sent: whether they
// hold a whole request head, so that a worker is given the connection only
// then and a slow client never holds a worker while it sends its head.
#pragma once

#include <cstddef>

namespace velora {

// The most bytes of a head the listener takes before a worker has it: a
// head the worker's own limits allow (a request line and 100 header lines
// of 4096 bytes, their line ends and one empty line before it) always fits,
// and one that fills them breaks a limit the worker answers.
inline constexpr size_t VLRequestHeadLimit = 102 * (4096 + 2) + 2;

// Whether bytes hold a whole head: a line feed that ends an empty line.
// One empty line before the request line is skipped, as a client may send
// one after the body of the request before; a second one makes a head
// (an empty request line, which the worker refuses). When scanned is
// given, the bytes before *scanned were looked at before (the same bytes
// with fewer after them) and are not looked at again; *scanned is set for
// the next look.
bool holdsWholeHead(const char* bytes, size_t length, size_t* scanned = nullptr);

// Answers a request whose head or body did not come in time with 408,
// without waiting; the caller then closes the connection. The bytes it
// sent are taken first: closing with unread bytes would reset the
// connection and could lose the answer.
void answerRequestTimeOut(int socket);

}  // namespace velora
