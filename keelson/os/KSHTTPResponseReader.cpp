// The response reader: header lines end at CR LF only, a CR, LF or NUL
// inside a line never reaches a value, a response that does not begin with
// "HTTP/" is all body, interim responses are read past, and a body is
// complete only when as many bytes arrived as its content-length gives (or,
// without one, when the stream ends cleanly).
#include "keelson/os/KSHTTPResponseReader.h"

#include <algorithm>
#include <cstring>

namespace ks::http {

namespace {

constexpr char kStatusPrefix[] = "HTTP/";
constexpr size_t kStatusPrefixLength = sizeof kStatusPrefix - 1;

std::string lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A CR, LF or NUL within a line would let a value that is passed on end
// the header it goes into: each is read as a space.
bool isLineBreaking(char c) { return c == '\r' || c == '\n' || c == '\0'; }
std::string spacedOut(std::string text) {
  for (char& c : text)
    if (isLineBreaking(c)) c = ' ';
  return text;
}

// The body length a content-length value gives; -1 unless it is digits
// (blanks around them allowed) below kToEndOfStream.
int32_t contentLength(const std::string& value) {
  size_t i = 0, n = value.size();
  while (i < n && isBlank(value[i])) i++;
  while (n > i && isBlank(value[n - 1])) n--;
  if (i == n) return kToEndOfStream;  // empty: read to the end
  int64_t length = 0;
  for (; i < n; i++) {
    if (value[i] < '0' || value[i] > '9') return -1;
    length = length * 10 + (value[i] - '0');
    if (length >= kToEndOfStream) return -1;
  }
  return int32_t(length);
}

// The C library's reading of a leading integer, as the string's intValue
// reads it: blanks, a sign, digits; anything else ends it.
int leadingInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) i++;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX + int64_t{negative};
  }
  return int(negative ? -value : value);
}

}  // namespace

const std::string* Header::field(const std::string& lowerName) const {
  auto it = index_.find(lowerName);
  return it == index_.end() ? nullptr : &fields[it->second].second;
}

void Header::setField(std::string lowerName, std::string value) {
  auto [it, added] = index_.try_emplace(lowerName, fields.size());
  if (added)
    fields.emplace_back(std::move(lowerName), std::move(value));
  else
    fields[it->second].second = std::move(value);
  last_ = it->second;
}

void Header::extendLastField(const std::string& more) {
  if (last_ < fields.size()) fields[last_].second += more;
}

void ResponseReader::parseStatusLine(const std::string& text, Header* header) {
  std::string line = spacedOut(text);
  size_t first = line.find(' ');
  header->version = line.substr(0, first);
  header->reason.clear();
  header->badStatusLine = false;
  if (first != std::string::npos) {
    size_t second = line.find(' ', first + 1);
    if (second != std::string::npos) {
      header->status = leadingInt(line.substr(first + 1, second - first - 1));
      header->reason = line.substr(second + 1);
      return;
    }
    std::string code = line.substr(first + 1);
    if (code.size() == 3 && leadingInt(code) > 99) {
      header->status = leadingInt(code);
      return;
    }
  }
  header->status = 599;
  header->badStatusLine = true;
}

HeaderOutcome ResponseReader::readHeader(Header* header) {
  // The whole header stays in buffer, so its length is what was received
  // for it, the bytes read ahead of it included; reads stop at the bound.
  std::string buffer(ahead_, aheadAt_, std::string::npos);
  ahead_.clear();
  aheadAt_ = 0;
  size_t used = 0;  // bytes of buffer taken by whole lines
  bool haveStatus = false;
  for (;;) {
    // Whole lines first.
    for (;;) {
      if (!haveStatus) {
        while (buffer.size() - used >= 2 && buffer[used] == '\r' && buffer[used + 1] == '\n') used += 2;
        size_t have = std::min(buffer.size() - used, kStatusPrefixLength);
        if (memcmp(buffer.data() + used, kStatusPrefix, have) != 0) {
          ahead_.assign(buffer, used, std::string::npos);
          aheadAt_ = 0;
          return HeaderOutcome::headerless;
        }
      }
      size_t end = buffer.find("\r\n", used);
      if (end == std::string::npos) break;
      std::string line = buffer.substr(used, end - used);
      used = end + 2;
      if (!haveStatus) {
        parseStatusLine(line, header);
        haveStatus = true;
      } else if (line.empty()) {
        ahead_.assign(buffer, used, std::string::npos);
        aheadAt_ = 0;
        headBytesLeft_ -= used;
        return HeaderOutcome::complete;
      } else if (isBlank(line[0])) {
        header->extendLastField(spacedOut(std::move(line)));
      } else if (size_t colon = line.find(':');
                 colon == std::string::npos || std::any_of(line.begin(), line.begin() + colon, isLineBreaking)) {
        header->badLines.push_back(spacedOut(std::move(line)));
      } else {
        size_t start = colon + 1;
        while (start < line.size() && isBlank(line[start])) start++;
        header->setField(lowercase(line.substr(0, colon)), spacedOut(line.substr(start)));
      }
    }
    if (buffer.size() >= headBytesLeft_) return HeaderOutcome::failed;
    char piece[kReadAheadBytes];
    long n = source_.read(piece, std::min(kReadAheadBytes, headBytesLeft_ - buffer.size()));
    if (n < 0) return HeaderOutcome::failed;
    if (n == 0) {
      if (!haveStatus) header->version.clear();
      return HeaderOutcome::died;
    }
    buffer.append(piece, size_t(n));
  }
}

int32_t ResponseReader::bodyLength(bool isHead, const Header& header) {
  if (isHead || (header.status >= 100 && header.status <= 199) || header.status == 204 || header.status == 304)
    return 0;
  const std::string* length = header.field("content-length");
  return length ? contentLength(*length) : kToEndOfStream;
}

long ResponseReader::readBody(std::string* piece, size_t max) {
  if (aheadAt_ == ahead_.size()) {
    ahead_.resize(kReadAheadBytes);
    aheadAt_ = 0;
    long n = source_.read(ahead_.data(), ahead_.size());
    ahead_.resize(n > 0 ? size_t(n) : 0);
    if (n <= 0) {
      piece->clear();
      return n;
    }
  }
  size_t n = std::min(max, ahead_.size() - aheadAt_);
  piece->assign(ahead_, aheadAt_, n);
  aheadAt_ += n;
  return long(n);
}

void readResponse(ResponseSource& source, bool isHead, ResponseSink& sink) {
  ResponseReader reader(source);
  Header header;
  HeaderOutcome outcome = reader.readHeader(&header);
  // An interim response announces the final one, which follows it; one the
  // stream ends in gave no response.
  auto interim = [&] { return !header.badStatusLine && header.status >= 100 && header.status <= 199; };
  while (outcome == HeaderOutcome::complete && interim()) {
    if (header.status == 101) return sink.failed();
    header = Header{};
    outcome = reader.readHeader(&header);
  }
  if (outcome == HeaderOutcome::died && interim()) return sink.failed();
  if (outcome == HeaderOutcome::failed) return sink.failed();
  bool headed = outcome != HeaderOutcome::headerless;
  int32_t remaining = headed ? ResponseReader::bodyLength(isHead, header) : kToEndOfStream;
  if (outcome == HeaderOutcome::died) {
    if (!header.version.empty() && remaining == 0) return sink.headers(header, true);
    return sink.failed();
  }
  if (remaining < 0) return sink.failed();
  if (headed) sink.headers(header, false);
  std::string piece;
  while (remaining > 0) {
    long n = reader.readBody(&piece, std::min(kPieceBytes, size_t(remaining)));
    if (n < 0) return sink.failed();
    if (n == 0) {
      if (remaining != kToEndOfStream) return sink.failed();  // cut short
      break;
    }
    sink.bodyPiece(piece);
    if (remaining != kToEndOfStream) remaining -= int32_t(n);
  }
  sink.bodyEnd();
}

}  // namespace ks::http
