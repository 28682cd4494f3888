// The kit's rich text in RTF and RTFD. Attributed strings carry the
// attributes the kit draws: "KSFont" (a DejaVu face), "KSColor",
// "KSUnderline" (a number, non-zero), and "KSAttachment" (the data of a
// picture, PNG or TIFF, on an attachment character U+FFFC).
//
// RTF as the kit writes it: "{\rtf1\ansi\ansicpg1252\deff0", a font table
// of the three DejaVu families, a colour table, then runs with \f, \fs,
// \b, \i, \ul and \cf, \par for line breaks, \tab, \'hh for the Latin-1
// letters and \uN? (one UTF-16 unit each, "?" the fallback) for the rest.
// The reader takes that and the common RTF of other writers: control
// words it does not know and "{\*" destinations are skipped, groups nest
// at most kMaxRTFDepth deep, and nothing is read past the data. Data that
// is not RTF, is cut inside a group or an escape, or asks for a font size
// outside 0...16384 points raises KSInvalidArgumentException.
//
// RTFD is the kit's serialized form: "rtfd", four zero bytes, a count of
// entries (32 bits, big-endian), then each entry as its name's length,
// the name (UTF-8), its data's length (32 bits each) and the data: first
// "TXT.rtf", the RTF, then one per picture, "picture<n>.<png|tiff>",
// which the RTF names in a "{\*\gwattachment <name>}" group where the
// attachment character stood. Every count and length is checked against
// the data before it is read.
#pragma once

#include <cstdint>

#include "keelson/objects/KSRange.h"

struct KSAttributedString;
struct KSData;
struct KSString;

namespace gw {

constexpr int kMaxRTFDepth = 256;

// The RTF of range of text (attachments are left out); owned by the pool.
KSData* writeRTF(KSAttributedString* text, KSRange range);
// The attributed string RTF data holds; owned by the pool.
KSAttributedString* readRTF(KSData* data);
// The RTFD of range of text, with its pictures.
KSData* writeRTFD(KSAttributedString* text, KSRange range);
KSAttributedString* readRTFD(KSData* data);
// Whether data begins as RTFD does ("rtfd" and four zero bytes).
bool isRTFD(KSData* data);

}  // namespace gw
