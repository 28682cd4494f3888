// VLFormatterRepository: one number formatter and one date formatter per
// format string for the whole process, made on first use and never freed,
// so elements with a format binding build no formatter per request. The
// formatters are shared by every thread: format only between
// KSFormatter's lock and unlock.
//
//   KSFormatter* f = VLFormatterRepository::class_()->dateFormatterForFormatString(ks::str<"%Y/%m/%d">());
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDateFormatter;
struct KSNumberFormatter;

struct VLFormatterRepository : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    KSNumberFormatter* numberFormatterForFormatString(KSString* format) {
      return ks::send<KSNumberFormatter*>(this, ks::sel<"numberFormatterForFormatString:">(), format);
    }
    // Accepts natural language when reading text back.
    KSDateFormatter* dateFormatterForFormatString(KSString* format) {
      return ks::send<KSDateFormatter*>(this, ks::sel<"dateFormatterForFormatString:">(), format);
    }
  };
  KS_CLASS_FACE(VLFormatterRepository)
};
