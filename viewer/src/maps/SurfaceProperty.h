// One map's values on the first iso-surface of another, one line per
// triangle: the file "property.log" of the view's surface report.
#pragma once

#include <functional>

#include <QString>

class map3d;

// Writes, after an empty line and the header " N\t\tS\t\tPr", for each
// triangle t whose first vertex lies more than one grid step inside the
// property map: t, its area and either the property's trilinear value at
// the centroid or, with `integer`, its truncated values at the three
// vertices. `perLine` runs after each line (the caller keeps its window
// alive). False when the file cannot be opened.
bool writeSurfaceProperty(const map3d& surface, const map3d& property, bool integer, const QString& path,
                          const std::function<void()>& perLine = {});
