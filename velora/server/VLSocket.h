// The socket functions the HTTP adaptor and its workers use: IPv4 stream
// sockets made close-on-exec, reads and writes repeated when a signal
// interrupts them, and writes that never raise SIGPIPE (MSG_NOSIGNAL), so a
// peer that hung up makes the write fail instead. A socket is a plain int;
// a negative value means failure or no socket.
#pragma once

#include <sys/uio.h>

extern "C" {
// 0: there is no socket library to start on this platform.
int VLSocketLayerInit(void);
// Turns address reuse off on the socket (when it is one); nothing to shut down.
void VLSocketLayerCleanup(int socket);
// Nothing: every write here passes MSG_NOSIGNAL, so signal handling stays the application's.
void VLIgnoreSigPipe(void);

// A listening socket on 127.0.0.1 with address reuse on, or -1 (socket),
// -2 (option), -3 (bind, also a port another socket listens on), -4
// (listen). Port 0 lets the system choose.
int VLCreateListenSocket(int port, int backlog);
// The same on the dotted IPv4 address given ("0.0.0.0" is every local
// address); an address that does not parse answers -3.
int VLCreateListenSocketOnAddress(const char* address, int port, int backlog);
// A listening socket on 127.0.0.1, or -1; failures are written to standard error.
int VLGetServerSocket(int port, int unused, int backlog);
// The accepted socket (close-on-exec), or a negative value after a second failed try.
int VLAcceptSocket(int listenSocket);
// A connection waiting on a listening socket, taken without waiting
// (close-on-exec): the socket, -1 when none waits, -2 when taking it
// failed (errno tells why; EMFILE: no descriptor is left).
int VLAcceptPendingSocket(int listenSocket);
// Raises the process's soft limit on open files to count, or as near as
// the hard limit allows; the soft limit in force after, -1 when unknown.
long VLRaiseOpenFileLimit(long count);
// Shuts down both directions, then closes; the result of the close.
int VLCloseSocket(int socket);
// The local port in host byte order, or -1.
int VLPortFromSocket(int socket);
int VLEnableKeepAliveOnSocket(int flag, int socket);

// The next byte (0 to 255), or -1 at the end of the stream or on failure.
int VLReadByteFromSocket(int socket);
// Reads up to maximum bytes (buffer holds maximum + 1) until a line feed or
// carriage return (not stored); the line's length + 1, or 0 at the end of
// the stream or on failure.
int VLReadLineFromSocket(int socket, char* buffer, int maximum);
// count when all count bytes arrived, 0 on failure; count itself when not above 0.
int VLReadFromSocket(int socket, void* buffer, int count);
// One receive: the byte count, 0 at the end of the stream, negative on failure.
int VLReadAvailableFromSocket(int socket, void* buffer, int size);
// count when all were sent, 0 on failure or when count is not above 0.
int VLWriteToSocket(int socket, const void* bytes, int count);
// Sends every byte of the pieces, resuming after partial sends; the total
// sent, or 0 on failure or when there is nothing to send.
long VLWriteVectorToSocket(int socket, const struct iovec* pieces, int count);
}
