// The request head's framing rules. Names are compared without regard to
// case; values are read as bytes, as the worker reads them.
#include "velora/server/VLRequestFraming.h"

#include <cstring>

namespace velora {

namespace {

bool isTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const char* text, size_t length) {
  if (length == 0) return false;
  for (size_t i = 0; i < length; i++)
    if (!isTokenChar(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string lowered(const char* text, size_t length) {
  std::string s(text, length);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// text without the blanks around it.
std::string trimmed(const char* text, size_t length) {
  size_t from = 0;
  while (from < length && isBlank(text[from])) from++;
  while (length > from && isBlank(text[length - 1])) length--;
  return std::string(text + from, length - from);
}

}  // namespace

void RequestFraming::requestLine(const char* line, size_t length) {
  const char* end = line + length;
  const char* space = static_cast<const char*>(std::memchr(line, ' ', length));
  if (!space || !isToken(line, static_cast<size_t>(space - line))) return refuse(400);
  const char* target = space + 1;
  const char* second = static_cast<const char*>(std::memchr(target, ' ', static_cast<size_t>(end - target)));
  if (!second || second == target) return refuse(400);
  for (const char* c = target; c < second; c++)
    if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7F) return refuse(400);
  const char* version = second + 1;
  if (end - version != 8 || std::memcmp(version, "HTTP/", 5) != 0 || !isDigit(version[5]) || version[6] != '.' ||
      !isDigit(version[7]))
    return refuse(400);
  int major = version[5] - '0', minor = version[7] - '0';
  if (major > 1 || (major == 1 && minor > 1)) return refuse(505);
  if (major != 1) return refuse(400);
  http11_ = minor == 1;
}

void RequestFraming::headerLine(const char* line, size_t length) {
  // A line that begins blank continues the one before: folding, which
  // readers disagree on.
  if (length > 0 && isBlank(line[0])) return refuse(400);
  const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
  if (!colon) return refuse(400);
  size_t nameLength = static_cast<size_t>(colon - line);
  if (!isToken(line, nameLength)) return refuse(400);
  const char* value = colon + 1;
  size_t valueLength = length - nameLength - 1;
  // A vertical tab ends a line for some readers, as a bare CR does.
  for (size_t i = 0; i < valueLength; i++)
    if (value[i] == '\r' || value[i] == 0 || value[i] == '\v') return refuse(400);
  std::string name = lowered(line, nameLength);
  if (name == "host") {
    hosts_++;
  } else if (name == "content-length") {
    std::string digits = trimmed(value, valueLength);
    if (hasLength_ && digits != length_) return refuse(400);
    hasLength_ = true;
    length_ = digits;
  } else if (name == "transfer-encoding") {
    transferEncoding_ = true;
    transferCodings(value, valueLength);
  }
}

// The codings of one transfer-encoding line, in order; parameters after
// ";" are not looked at. Chunked is the only one the worker reads: a body
// handed on in another coding would reach the application still coded.
void RequestFraming::transferCodings(const char* value, size_t length) {
  static const char* const known[] = {"gzip", "deflate", "compress", "x-gzip", "x-compress"};
  size_t from = 0;
  while (from <= length) {
    const char* comma = static_cast<const char*>(std::memchr(value + from, ',', length - from));
    size_t to = comma ? static_cast<size_t>(comma - value) : length;
    const char* semicolon = static_cast<const char*>(std::memchr(value + from, ';', to - from));
    size_t codingEnd = semicolon ? static_cast<size_t>(semicolon - value) : to;
    std::string coding = trimmed(value + from, codingEnd - from);
    if (!coding.empty()) {
      coding = lowered(coding.data(), coding.size());
      bool other = false;
      for (const char* k : known) other = other || coding == k;
      if (coding == "chunked") chunkedCodings_++;
      else if (other) otherCoding_ = true;
      else unknownCoding_ = true;
      lastCoding_ = coding;
    }
    from = to + 1;
  }
}

int RequestFraming::refusal() const {
  if (status_) return status_;
  if (hosts_ > 1 || (http11_ && hosts_ == 0)) return 400;
  if (!transferEncoding_) return 0;
  // HTTP/1.0 has no transfer codings; a forwarder may have sent the body
  // by its content-length.
  if (!http11_) return 400;
  if (unknownCoding_) return 501;
  // Only a final chunked coding tells where the body ends, and only once;
  // a length beside it would let a reader in front take either.
  if (lastCoding_ != "chunked" || chunkedCodings_ > 1 || hasLength_) return 400;
  if (otherCoding_) return 501;
  return 0;
}

}  // namespace velora
