// Fuzz target for the HTTP client's response reader: the bytes (after the
// first, whose low bits set how many bytes each read gives and whose top
// bit makes the request a HEAD) are a server's whole answer, read through
// the header and body reader as the connection's background thread reads a
// socket. Every response must end exactly once, its body in pieces of at
// most kPieceBytes; a status line gives the code the line holds (or 599 with the library's reason), and a body that
// ends is exactly as long as a valid content-length says, never longer than
// the input. Only a final response is heard of, and no name, value or
// reason it gives holds a CR, LF or NUL.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzzing.h"
#include "keelson/os/KSHTTPResponseReader.h"

namespace {

using fuzzing::check;
using namespace ks::http;

struct MemorySource final : ResponseSource {
  const char* bytes;
  size_t length;
  size_t offset = 0;
  size_t piece;
  long read(char* buffer, size_t size) override {
    size_t n = std::min({size, piece, length - offset});
    memcpy(buffer, bytes + offset, n);
    offset += n;
    return long(n);
  }
};

struct CheckingSink final : ResponseSink {
  int ends = 0;
  bool sawHeaders = false;
  bool headersComplete = false;
  bool ended = false;
  Header header;
  size_t body = 0;
  void headers(const Header& h, bool complete) override {
    check(!sawHeaders && !ended && body == 0);
    sawHeaders = true;
    header = h;
    if (complete) {
      headersComplete = true;
      ends++;
    }
  }
  void bodyPiece(const std::string& piece) override {
    check(!ended && !headersComplete && !piece.empty() && piece.size() <= kPieceBytes);
    body += piece.size();
  }
  void bodyEnd() override {
    ends++;
    ended = true;
  }
  void failed() override { ends++; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  bool isHead = data[0] & 0x80;
  MemorySource source;
  source.bytes = reinterpret_cast<const char*>(data + 1);
  source.length = size - 1;
  source.piece = 1 + (data[0] & 0x7f);
  CheckingSink sink;
  readResponse(source, isHead, sink);
  check(sink.ends == 1);
  check(source.offset <= source.length);
  check(sink.body <= source.length);
  if (!sink.sawHeaders) return 0;
  const Header& h = sink.header;
  check(h.version.compare(0, 5, "HTTP/") == 0);
  if (h.badStatusLine) check(h.status == 599 && h.reason.empty());
  int32_t length = ResponseReader::bodyLength(isHead, h);
  if (length == 0) check(sink.body == 0);
  if (sink.ended && length >= 0 && length != kToEndOfStream) check(sink.body == size_t(length));
  if (!h.badStatusLine) check(h.status < 100 || h.status > 199);
  auto breaksNoLine = [](const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
  };
  check(breaksNoLine(h.reason) && breaksNoLine(h.version));
  for (const auto& field : h.fields) {
    for (char c : field.first) check(c != ':' && !(c >= 'A' && c <= 'Z'));
    check(breaksNoLine(field.first) && breaksNoLine(field.second));
    check(h.field(field.first) == &field.second);
  }
  // A status line read on its own gives the same answer.
  Header again;
  if (!h.badStatusLine && h.status >= 100 && h.status <= 999) {
    std::string line = h.version + " " + std::to_string(h.status) + (h.reason.empty() ? "" : " " + h.reason);
    ResponseReader::parseStatusLine(line, &again);
    check(again.status == h.status && again.reason == h.reason);
  }
  return 0;
}
