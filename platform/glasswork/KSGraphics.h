// The drawing functions: the path operations on the focused graphics
// context (their names and operands are those the code drawn with the kit
// uses), user paths, and the rectangle fills, frames and clips. Coordinates
// are those of the focused view. With nothing focused every function does
// nothing and PSinfill answers 0.
#pragma once

#include "keelson/objects/KSGeometry.h"

extern "C" {

void PSsetgray(float gray);
void PSsetrgbcolor(float red, float green, float blue);
void PSsetalpha(float alpha);
// A width of 0 is the thinnest line the device draws: one pixel.
void PSsetlinewidth(float width);
// pattern holds count lengths (none: a solid line); a negative length or
// count raises KSInvalidArgumentException.
void PSsetdash(const float* pattern, int count, float offset);
void PSgsave(void);
void PSgrestore(void);
void PStranslate(float x, float y);
void PSscale(float x, float y);
void PSnewpath(void);
void PSmoveto(float x, float y);
void PSrmoveto(float x, float y);
void PSlineto(float x, float y);
void PSrlineto(float x, float y);
void PScurveto(float x1, float y1, float x2, float y2, float x3, float y3);
// Angles in degrees, counterclockwise from the x axis (arcn: clockwise).
void PSarc(float x, float y, float radius, float angle1, float angle2);
void PSarcn(float x, float y, float radius, float angle1, float angle2);
void PSclosepath(void);
void PSstroke(void);
void PSfill(void);
void PSeofill(void);
void PSclip(void);
void PSrectfill(float x, float y, float width, float height);
void PSrectstroke(float x, float y, float width, float height);
void PSrectclip(float x, float y, float width, float height);
// *inside := 1 when (x, y) lies inside the current path by the nonzero
// winding rule, else 0. The path is kept.
void PSinfill(float x, float y, int* inside);

// User paths: operators, their codes and operand counts are those of the
// standard encoded form of user paths.
enum KSUserPathOp : unsigned char {
  KSUPSetBBox = 0,   // 4: lower-left x, y, upper-right x, y
  KSUPMoveTo = 1,    // 2
  KSUPRMoveTo = 2,   // 2
  KSUPLineTo = 3,    // 2
  KSUPRLineTo = 4,   // 2
  KSUPCurveTo = 5,   // 6
  KSUPRCurveTo = 6,  // 6
  KSUPArc = 7,       // 5: x, y, radius, angle1, angle2
  KSUPArcN = 8,      // 5
  KSUPArcT = 9,      // 5: x1, y1, x2, y2, radius
  KSUPClosePath = 10,
  KSUPUCache = 11,
};
enum KSUserPathAction : int {
  KSUPStroke = 0,  // stroke the path
  KSUPFill = 1,
  KSUPEOFill = 2,
  KSUPAppend = 3,  // add it to the current path
};
enum KSUserPathNumberFormat : int { KSUPFloat32 = 48, KSUPInt32 = 32 };

// Draws the user path of numOps operators over numCoords operands in the
// given number format, bbox (four operands of that format, or null) as its
// bounding box, with action. Operators must find their operands: a count
// that does not match, an unknown operator, format or action raises
// KSInvalidArgumentException and draws nothing.
void PSDoUserPath(const void* coords, int numCoords, int numberFormat, const unsigned char* ops, int numOps,
                  const void* bbox, int action);

// Fills rect with the current colour.
void KSRectFill(KSRect rect);
// Frames rect with a line one point wide inside its edges.
void KSFrameRect(KSRect rect);
void KSFrameRectWithWidth(KSRect rect, float width);
// Narrows the clip to rect.
void KSRectClip(KSRect rect);

}  // extern "C"
