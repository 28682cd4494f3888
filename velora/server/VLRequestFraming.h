// The framing rules a request head must keep before the worker takes its
// length from it: a request line "method target HTTP/1.x", header lines
// "name: value" with token names and no folding, one Host (and one on
// every HTTP/1.1 request), content-lengths that agree, and no transfer
// coding but chunked, never beside a content-length. A head that breaks them could be read
// one way here and another way by a forwarder in front, so it is refused
// whole. The worker feeds the lines in as it reads them; the first fault
// found decides the status.
//
//   velora::RequestFraming framing;
//   framing.requestLine(line, length);
//   framing.headerLine(line, length);   // for every header line
//   if (int status = framing.refusal()) ...
#pragma once

#include <cstddef>
#include <string>

namespace velora {

class RequestFraming {
 public:
  // The request line, without its line end.
  void requestLine(const char* line, size_t length);
  // One header line, without its line end (a bare CR inside stays).
  void headerLine(const char* line, size_t length);
  // The status the head is refused with once every line was given: 400,
  // 501 (a transfer coding other than chunked) or 505 (a well-formed
  // version above HTTP/1.1); 0 when the head keeps the rules.
  int refusal() const;
  // For a head that keeps them: whether its body is chunked, and whether
  // its version is HTTP/1.1.
  bool chunked() const { return transferEncoding_; }
  bool http11() const { return http11_; }

 private:
  void refuse(int status) {
    if (!status_) status_ = status;
  }
  void transferCodings(const char* value, size_t length);

  int status_ = 0;
  bool http11_ = false;
  int hosts_ = 0;
  bool hasLength_ = false;
  std::string length_;
  bool transferEncoding_ = false;
  bool unknownCoding_ = false;
  bool otherCoding_ = false;  // a known coding but chunked
  int chunkedCodings_ = 0;
  std::string lastCoding_;
};

}  // namespace velora
