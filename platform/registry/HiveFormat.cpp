// Encoding and decoding of hive files. The decoder trusts nothing in the
// bytes: every length is checked against what remains before it is used,
// and a tree it answers obeys the invariants of HiveTree.h (unique names
// among siblings, no key name empty or holding a backslash).
#include "platform/registry/HiveFormat.h"

#include <array>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/registry/RegistryNames.h"

namespace registry {

namespace {

constexpr std::string_view kHeader = "TarvoHive 1\n";

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

void appendNumber(std::string& out, uint32_t n) {
  out += std::to_string(n);
}

void encodeKey(const HiveKey& key, uint32_t depth, std::string& out) {
  out += "k ";
  appendNumber(out, depth);
  out += ' ';
  appendNumber(out, static_cast<uint32_t>(key.keyClass.size()));
  out += ' ';
  appendNumber(out, static_cast<uint32_t>(key.name.size()));
  out += '\n';
  out += key.keyClass;
  out += key.name;
  out += '\n';
  for (const auto& value : key.values) {
    out += "v ";
    appendNumber(out, value.type);
    out += ' ';
    appendNumber(out, static_cast<uint32_t>(value.name.size()));
    out += ' ';
    appendNumber(out, static_cast<uint32_t>(value.data.size()));
    out += '\n';
    out += value.name;
    out += value.data;
    out += '\n';
  }
  for (const auto& subkey : key.subkeys) encodeKey(*subkey, depth + 1, out);
}

// A cursor over the file bytes; each read either consumes exactly what it
// names or fails and leaves the decode to stop.
struct Reader {
  std::string_view bytes;
  size_t at = 0;

  bool literal(std::string_view text) {
    if (bytes.substr(at, text.size()) != text) return false;
    at += text.size();
    return true;
  }
  bool number(uint32_t& n) {
    size_t start = at;
    uint64_t value = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - start < 11)
      value = value * 10 + static_cast<uint64_t>(bytes[at++] - '0');
    size_t digits = at - start;
    if (digits == 0 || digits > 10 || value > UINT32_MAX || (digits > 1 && bytes[start] == '0')) return false;
    n = static_cast<uint32_t>(value);
    return true;
  }
  bool take(uint32_t length, std::string& out) {
    if (length > bytes.size() - at) return false;
    out.assign(bytes.substr(at, length));
    at += length;
    return true;
  }
  bool numbers(uint32_t& a, uint32_t& b, uint32_t& c) {
    return number(a) && literal(" ") && number(b) && literal(" ") && number(c) && literal("\n");
  }
};

bool fail(std::string& reason, const char* what, size_t offset) {
  char text[96];
  std::snprintf(text, sizeof text, "%s at byte %zu", what, offset);
  reason = text;
  return false;
}

}  // namespace

uint32_t hiveChecksum(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string encodeHive(const HiveKey& root) {
  std::string out(kHeader);
  encodeKey(root, 0, out);
  char end[16];
  std::snprintf(end, sizeof end, "e %08x\n", hiveChecksum(out));
  out += end;
  return out;
}

bool decodeHive(std::string_view bytes, HiveKey& root, std::string& reason) {
  root = HiveKey{};
  if (bytes.empty()) return true;
  Reader in{bytes};
  if (!in.literal(kHeader)) return fail(reason, "unknown header", 0);
  // The keys from the root down to the last one read: stack[d] has depth d.
  std::vector<HiveKey*> stack;
  HiveKey* current = nullptr;
  // Folded names already used under each key, so that a repeat is found
  // without a quadratic search: subkey names, and value names.
  std::unordered_map<const HiveKey*, std::unordered_set<std::string>> subkeyNames, valueNames;
  for (;;) {
    size_t recordStart = in.at;
    if (in.literal("e ")) {
      if (!current) return fail(reason, "no root key", recordStart);
      uint32_t stated = 0;
      size_t digitsStart = in.at;
      for (int i = 0; i < 8; i++) {
        char c = in.at < bytes.size() ? bytes[in.at] : '\0';
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else return fail(reason, "malformed checksum", digitsStart);
        stated = stated << 4 | digit;
        in.at++;
      }
      if (!in.literal("\n")) return fail(reason, "malformed checksum", digitsStart);
      if (in.at != bytes.size()) return fail(reason, "bytes after the end line", in.at);
      if (stated != hiveChecksum(bytes.substr(0, recordStart))) return fail(reason, "checksum mismatch", recordStart);
      return true;
    }
    if (in.literal("k ")) {
      uint32_t depth, classLength, nameLength;
      std::string keyClass, name;
      if (!in.numbers(depth, classLength, nameLength) || !in.take(classLength, keyClass) || !in.take(nameLength, name) ||
          !in.literal("\n"))
        return fail(reason, "malformed key record", recordStart);
      if (!current) {
        if (depth != 0 || !name.empty()) return fail(reason, "first key is not the root", recordStart);
        root.keyClass = std::move(keyClass);
        current = &root;
        stack.push_back(current);
        continue;
      }
      if (depth == 0 || depth > stack.size()) return fail(reason, "key depth out of order", recordStart);
      std::vector<std::string> single;
      if (!splitKeyPath(name, single) || single.size() != 1) return fail(reason, "invalid key name", recordStart);
      stack.resize(depth);
      HiveKey* parent = stack.back();
      if (!subkeyNames[parent].insert(foldedName(name)).second) return fail(reason, "key name repeated", recordStart);
      current = &parent->addSubkey(name, keyClass);
      stack.push_back(current);
      continue;
    }
    if (in.literal("v ")) {
      if (!current) return fail(reason, "value before the root key", recordStart);
      uint32_t type, nameLength, dataLength;
      HiveValue value;
      if (!in.numbers(type, nameLength, dataLength) || !in.take(nameLength, value.name) ||
          !in.take(dataLength, value.data) || !in.literal("\n"))
        return fail(reason, "malformed value record", recordStart);
      if (value.name.find('\0') != std::string::npos) return fail(reason, "invalid value name", recordStart);
      if (!valueNames[current].insert(foldedName(value.name)).second)
        return fail(reason, "value name repeated", recordStart);
      value.type = type;
      current->values.push_back(std::move(value));
      continue;
    }
    return fail(reason, in.at == bytes.size() ? "no end line" : "unknown record", recordStart);
  }
}

}  // namespace registry
