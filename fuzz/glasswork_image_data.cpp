// Fuzz target for the kit's image readers: PNG and TIFF data of any bytes.
// Beyond memory safety it checks what must hold for any input: data either
// gives an image or nil, or raises the invalid-argument exception for a
// picture too large; an image read is within the size limit, and its own
// PNG and TIFF forms read back to an image of the same size.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzing.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSImage.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  ks::AutoreleasePool pool;
  KS_DURING
    KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
    if (KSImage* image = KSImage::class_()->imageWithData(bytes)) {
      KSSize s = image->size();
      check(s.width >= 1 && s.height >= 1 && s.width <= 16384 && s.height <= 16384);
      for (KSData* again : {image->PNGRepresentation(), image->TIFFRepresentation()}) {
        check(again != nil);
        KSImage* read = KSImage::class_()->imageWithData(again);
        check(read && read->size().width == s.width && read->size().height == s.height);
      }
    }
  KS_HANDLER
    check(localException->name()->isEqualToString(KSInvalidArgumentException));
  KS_ENDHANDLER
  return 0;
}
