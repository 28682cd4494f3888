// The response reader: header lines end at CR LF only, a response that does
// not begin with "HTTP/" is all body, and a body is complete only when as
// many bytes arrived as its content-length gives (or, without one, when the
// stream ends cleanly).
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
  for (const auto& [name, value] : fields)
    if (name == lowerName) return &value;
  return nullptr;
}

void ResponseReader::parseStatusLine(const std::string& line, Header* header) {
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
        return HeaderOutcome::complete;
      } else if (isBlank(line[0])) {
        if (!header->fields.empty()) header->fields.back().second += line;
      } else if (size_t colon = line.find(':'); colon == std::string::npos) {
        header->badLines.push_back(line);
      } else {
        std::string name = lowercase(line.substr(0, colon));
        size_t start = colon + 1;
        while (start < line.size() && isBlank(line[start])) start++;
        std::string value = line.substr(start);
        auto it = std::find_if(header->fields.begin(), header->fields.end(),
                               [&](const auto& field) { return field.first == name; });
        if (it != header->fields.end())
          it->second = std::move(value);
        else
          header->fields.emplace_back(std::move(name), std::move(value));
      }
    }
    if (buffer.size() >= kMostHeaderBytes) return HeaderOutcome::failed;
    char piece[kReadAheadBytes];
    long n = source_.read(piece, std::min(kReadAheadBytes, kMostHeaderBytes - buffer.size()));
    if (n < 0) return HeaderOutcome::failed;
    if (n == 0) {
      if (!haveStatus) header->version.clear();
      return HeaderOutcome::died;
    }
    buffer.erase(0, used);
    used = 0;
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
