// Bodies still to be written: minimal stand-ins that keep the view linking
// and inert. Each group moves out to its own file when it is built.
#include <QFileInfo>
#include <QAction>

#include "viewer/Viewer.h"

// NOLINTBEGIN

// ==== Information reports

// ==== Constraint display and formal charges

// ==== Symmetry mates, cell filling and clusters

// ==== Maps and clipping planes in the view


// In-memory maps only until the readers' path lands.

// ==== Plane and box tools

// ==== Camera orientation and orientation files

// ==== Symmetry mates, cell filling and clusters

// ==== Critical points in the view

// ==== Maps and clipping planes in the view

// ==== Secondary structure assignment

// ==== Plane and box tools

// ==== Display settings

// ==== Atoms, bonds and selection highlights

// ==== Ellipsoids and local axes

// ==== Critical points and bond paths

// ==== Atomic basins and gradient bundles

// ==== Protein cartoon

// ==== Plane and box glyphs

// ==== Constraint glyphs

// ==== Symmetry markers and unit cell

// ==== Electric moments and snapshots

