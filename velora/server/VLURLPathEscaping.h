// Percent-encoding of a URL path taken from a request, so that every URL
// made from it holds only bytes a URL may hold (RFC 3986: the unreserved
// characters, the sub-delimiters, ":", "@", "/" and "%" with two hex
// digits). A quote, an angle bracket, a backslash, a space, a control or a
// character beyond ASCII in a request's path would otherwise come back
// as it arrived in the markup and the scripts that carry those URLs.
#pragma once

struct KSString;

namespace vl {

// path itself when it needs no encoding (nil stays nil), else an
// autoreleased copy with every other character encoded: one up to U+00FF
// as the byte it was read from, a later one as its UTF-8 bytes.
KSString* percentEncodedURLPath(KSString* path);

}  // namespace vl
