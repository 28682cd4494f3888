// The common case of the walk's three element ID edits, made on the fields
// of the ID's buffer: the edit code of the ID itself and of the context's
// edits without a send, so that each edit made around an element is a few
// loads and stores. Each answers false, and changes nothing, when its case
// is not the common one; the caller then makes the edit the full way.
#pragma once

#include <cstdint>

#include "keelson/collections/KSConcreteData.h"
#include "velora/server/VLElementIDString.h"

namespace vl::inplace {

// The ID's buffer when it is the concrete mutable data whose fields these
// edits read and write, with bytes; else null. Writes stay within the
// capacity; growing is the buffer's own.
inline KSConcreteMutableData* elementIDBuffer(VLElementIDString* eid) {
  KSMutableData* data = eid->_cStringData;
  if (data->isa != __KSConcreteMutableDataClass) return nullptr;
  auto* fields = reinterpret_cast<KSConcreteMutableData*>(data);
  return fields->_bytes ? fields : nullptr;
}

// ".0" (or "0" on the empty ID) while the two bytes fit: the NUL moves with
// them.
inline bool appendZero(KSConcreteMutableData* fields) {
  if (fields->_length + 2 > fields->_capacity) return false;
  char* text = static_cast<char*>(fields->_bytes);
  uint32_t length = fields->_length - 1;
  if (length) text[length++] = '.';
  text[length++] = '0';
  text[length] = '\0';
  fields->_length = length + 1;
  return true;
}

// The last digit raised while it is below 9, so no carry runs.
inline bool increment(KSConcreteMutableData* fields) {
  char* text = static_cast<char*>(fields->_bytes);
  uint32_t length = fields->_length - 1;
  if (!length || text[length - 1] < '0' || text[length - 1] > '8') return false;
  text[length - 1]++;
  return true;
}

// The text cut at its last ".", or emptied when it has none. The last
// component is a digit or two, so the scan back is shorter than a call.
inline void deleteLast(KSConcreteMutableData* fields) {
  char* text = static_cast<char*>(fields->_bytes);
  uint32_t length = fields->_length - 1;
  while (length && text[length - 1] != '.') length--;
  if (length) length--;
  fields->_length = length + 1;
  text[length] = '\0';
}

}  // namespace vl::inplace
