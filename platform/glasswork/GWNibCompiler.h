// The interface description compiler that gw-nibc runs at build time, and
// its inverse. A description is a text property list (GWNibText.h):
//
//   {
//     externals = (Inspector);          // placeholders besides KSOwner
//     objects = (
//       {
//         class = KSWindow; name = window; frame = "{{100, 100}, {300, 200}}";
//         title = Order; visibleAtLoad = YES;
//         children = (
//           { class = KSTextField; name = nameField; frame = "{{20, 150}, {200, 22}}"; },
//           { class = KSButton; name = ok; frame = "{{200, 20}, {80, 24}}"; title = OK; }
//         );
//       }
//     );
//     outlets = ({ source = KSOwner; label = nameField; destination = nameField; });
//     actions = ({ source = ok; label = "confirm:"; destination = KSOwner; });
//   }
//
// Every other key of an object is a property set through the setter it
// names (setTitle: for title), typed by the setter's signature: numbers,
// YES or NO, rectangles, sizes and points in Keelson's text form,
// selectors by name; an object argument takes a nested description, a
// colour ("rgba(r, g, b, a)" or "gray(w, a)") for keys naming a colour, a
// font ("<name> <size>") for font keys, an image by name for image keys,
// else the string. Structural keys: children (subviews; a box's go in its
// content view), cells (a matrix's rows, each a list of cells), items (a
// pop-up button's titles, a tab view's KSTabViewItem descriptions). A
// window (a KSWindow class) becomes a KSWindowTemplate whose content view
// holds its children. Building measures and draws nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/glasswork/GWNibText.h"

struct KSNibContents;

namespace gw::nib {

// The record of a description, autoreleased. Throws nibtext::Error naming
// the line (an unknown class or key, a bad value, a name defined twice or
// naming nothing, an outlet the source lacks). The libraries the
// description names (librariesOf) must be loaded first (loadLibrary).
KSNibContents* compile(const nibtext::Node& description);
// The names of the libraries a description asks for, in order.
std::vector<std::string> librariesOf(const nibtext::Node& description);
// Loads lib<name>.so (or name when it holds a "/") beside the running
// program, else by the loader's search; answers "" or the loader's error.
std::string loadLibrary(const std::string& name);

// The canonical description of contents; throws nibtext::Error (line 0)
// for what has no text form (a connector end without a name).
nibtext::Node decompile(KSNibContents* contents);

}  // namespace gw::nib
