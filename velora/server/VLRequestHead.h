// The listener's look at a connection's waiting bytes: whether they hold a
// whole request head, so that a worker is given the connection only then
// and a slow client never holds a worker while it sends its head. The
// bytes are looked at, not taken; the worker reads them as ever.
#pragma once

#include <cstddef>

namespace velora {

// The most bytes looked at; a head that fills them goes to the worker,
// whose own limits answer it. Small enough that a connection's receive
// buffer always holds it, large enough for any head a browser sends.
inline constexpr int VLRequestHeadWindow = 16 * 1024;

enum class HeadState {
  Nothing,   // no byte waits (a wake-up without data)
  Partial,   // bytes of a head that is not yet whole
  Complete,  // a whole head, or as many bytes as the window holds
  Closed     // the peer closed or the connection failed
};

// Whether bytes hold a whole head: a line feed that ends an empty line
// (an empty first line too: the worker refuses that request).
bool holdsWholeHead(const char* bytes, size_t length);

// The head state of the bytes waiting on socket, read into window
// (VLRequestHeadWindow bytes) without taking them. hungUp: the peer
// has closed its side, so a head not yet whole never will be.
HeadState peekRequestHead(int socket, char* window, bool hungUp);

// Answers a request whose head did not come in time with 408, without
// waiting; the caller then closes the connection. The bytes it sent are
// taken first: closing with unread bytes would reset the connection and
// could lose the answer.
void answerRequestTimeOut(int socket);

}  // namespace velora
