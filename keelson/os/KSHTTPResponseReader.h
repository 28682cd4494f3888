// The reader of an HTTP/1.0 response: the header (status line and header
// lines, after any interim responses) and then the body, from any source of bytes: the connection's
// socket, or a block of memory in the fuzz target and the tests. It knows
// nothing of objects; the connection turns what it finds into result
// records. docs/urls.md has the bounds and the failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ks::http {

// The most bytes a response's header may take, status line and empty line
// included, counted as they are received; interim (1xx) headers before the
// final one count towards the same bound.
constexpr size_t kMostHeaderBytes = 64 * 1024;
// The largest piece of the body handed on at a time.
constexpr size_t kPieceBytes = 512;
// What one read of the source asks for: the reader reads ahead and hands
// the body on in pieces, so a large body costs few reads.
constexpr size_t kReadAheadBytes = 16 * 1024;
// The body length that stands for "up to the end of the stream".
constexpr int32_t kToEndOfStream = 2147483647;

// Where the reader takes its bytes from. read answers the count of bytes
// read (at most size), 0 at the end of the stream, or -1 when the read
// failed (an error, or its time-out ran out).
struct ResponseSource {
  virtual ~ResponseSource() = default;
  virtual long read(char* buffer, size_t size) = 0;
};

struct Header {
  std::string version;  // the status line's text before its first space
  int status = 0;
  std::string reason;
  bool badStatusLine = false;  // code 599: the reason is the library's own text
  // Names in lower case, in the order first seen; a later line of the same
  // name replaces the value, a folded line extends the value of the line
  // before it. A CR, LF or NUL in a value or the status line is read as a
  // space.
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::string> badLines;  // lines without ":" or with a CR, LF or NUL in the name, for the log
  const std::string* field(const std::string& lowerName) const;
  // Adds a field line's name and value, or replaces the value of that name.
  void setField(std::string lowerName, std::string value);
  // Appends a folded line to the value of the last field line.
  void extendLastField(const std::string& more);

 private:
  std::unordered_map<std::string, size_t> index_;  // name to its place in fields
  size_t last_ = SIZE_MAX;                         // the place of the last field line's name
};

enum class HeaderOutcome {
  complete,    // status line, header lines and the empty line
  headerless,  // the response does not start with "HTTP/": all of it is body
  died,        // the stream ended before the empty line
  failed,      // a read failed or timed out, or the header passed its bound
};

// Reads bytes through a source and keeps those read ahead of the caller.
class ResponseReader {
 public:
  explicit ResponseReader(ResponseSource& source) : source_(source) {}

  // Reads the header into *header. With died, header->version is empty when
  // no status line arrived. Each call may take what kMostHeaderBytes leaves
  // after the headers this reader read before.
  HeaderOutcome readHeader(Header* header);

  // The body length for a response: 0 for HEAD and for 1xx, 204 and 304,
  // else the content-length, or kToEndOfStream without one. -1 for a
  // content-length that is negative or not a number.
  static int32_t bodyLength(bool isHead, const Header& header);

  // Reads at most max bytes of the body into piece, from the bytes read
  // ahead (refilled by one read when empty). Answers the count, 0 at the
  // end, -1 on failure.
  long readBody(std::string* piece, size_t max);

  // The status line's parts, as the header reader fills them in.
  static void parseStatusLine(const std::string& line, Header* header);

 private:
  ResponseSource& source_;
  std::string ahead_;  // read from the source; handed out up to aheadAt_
  size_t aheadAt_ = 0;
  size_t headBytesLeft_ = kMostHeaderBytes;
};

// The kinds of news a whole response gives, in order, for a reader of the
// whole exchange (the connection's background thread, the fuzz target).
struct ResponseSink {
  virtual ~ResponseSink() = default;
  // complete: the response has no body to follow.
  virtual void headers(const Header& header, bool complete) = 0;
  virtual void bodyPiece(const std::string& piece) = 0;
  virtual void bodyEnd() = 0;
  // The response cannot be used (the connection failed during it).
  virtual void failed() = 0;
};

// Reads one response and tells the sink. Interim (1xx) responses are read
// past to the final one, which alone the sink hears of; a 101, a switch of
// protocols this client never asks for, fails. Every response ends with
// exactly one of: headers(complete), bodyEnd or failed.
void readResponse(ResponseSource& source, bool isHead, ResponseSink& sink);

}  // namespace ks::http
