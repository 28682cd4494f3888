// The head of a response as the worker writes it: the status line, one
// line per header value, the keep-alive line and the content-length line.
// Names and values are written in the C-string encoding, whose converters
// turn some characters that are no line break (U+2029) into one, so the
// bytes are checked after conversion: a CR, LF, NUL or vertical tab in the
// version, a header name or a value (or a ":" in a name) would end the head early or
// start a header of its own, and such a head is not made. Text the
// encoding cannot hold raises, as C strings do.
#pragma once

#include <cstdint>
#include <string>

struct VLResponse;

namespace velora {

// The head of response with its content length; false, with head
// unspecified, when a line would break.
bool makeResponseHead(VLResponse* response, bool keepAlive, uint32_t contentLength, std::string* head);

}  // namespace velora
