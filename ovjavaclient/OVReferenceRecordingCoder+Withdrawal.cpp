// Withdrawing what a failed reply added to the session's tables: the peer
// never reads that reply, so the classes it numbered and the persistent
// numbers it assigned must not stay, or the next message would use numbers
// the peer never learnt.
#include <cstdint>

#include "keelson/collections/KSMapTable.h"
#include "ovjavaclient/OVReferenceRecordingCoder.h"

void OVReferenceRecordingCoder::_withdrawAdditions(Mark mark) {
  for (int32_t number = uint16_t(_nextClassNumber) - 1; number >= uint16_t(mark.nextClassNumber); number--) {
    KSMapRemove(_classToNumberMap, _classesByNumber[number - 1]);
    _classesByNumber[number - 1] = nil;
  }
  _nextClassNumber = mark.nextClassNumber;
  // This side's numbers run away from zero for parity YES, towards it for NO.
  int32_t step = _parity ? -1 : 1;
  for (int32_t number = mark.nextPersistentReference; number != _nextPersistentReference; number += step) {
    const void* key = reinterpret_cast<const void*>(intptr_t(number));
    id object = static_cast<id>(KSMapGet(_persistentReferenceToObjectMap, key));
    if (!object) continue;
    KSMapRemove(_persistentObjectToReferenceMap, object);
    KSMapRemove(_persistentReferenceToObjectMap, key);
  }
  _nextPersistentReference = mark.nextPersistentReference;
}
