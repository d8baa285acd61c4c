// Plane grid files for the contour plotter's tests, laid out as the
// properties program writes them (I5,3F10.4 count line, E14.6 values five
// to a line, each row starting a new line), and a picture's pixel helpers.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "viewer_test_support.h"

struct GridAtom {
  const char* name;
  double x, y, z;
};

// f(X, Y) with X = ix * dimX / (nx - 1) and Y = iy * dimY / (ny - 1).
inline QString gridText(double dimX, double dimY, const std::vector<GridAtom>& atoms, int nx, int ny,
                        const std::function<double(double, double)>& f, const char* title = "-- test map of: x") {
  std::string t = std::string(title) + "\n";
  char b[160];
  std::snprintf(b, sizeof b, "%5d%10.4f%10.4f%10.4f   !  #atoms  dimX dimY dimZ (Angstrom)\n",
                static_cast<int>(atoms.size()), dimX, dimY, 0.0);
  t += b;
  for (const GridAtom& a : atoms) {
    std::snprintf(b, sizeof b, " %-5s%12.4f%12.4f%12.4f\n", a.name, a.x, a.y, a.z);
    t += b;
  }
  std::snprintf(b, sizeof b, "%5d%5d%5d   ! NX  NY  NZ \n", nx, ny, 1);
  t += b;
  for (int iy = 0; iy < ny; ++iy)
    for (int ix = 0; ix < nx; ++ix) {
      const double X = nx > 1 ? ix * dimX / (nx - 1) : 0.0, Y = ny > 1 ? iy * dimY / (ny - 1) : 0.0;
      std::snprintf(b, sizeof b, "%14.6E", f(X, Y));
      t += b;
      if (ix % 5 == 4 || ix + 1 == nx || ny == 1) t += "\n";
    }
  t += "--End of Section #  1  ; Z =   0.00000\n";
  return QString::fromStdString(t);
}

inline int countColour(const QImage& img, QColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
  return n;
}

// Whether a pixel of colour c lies within r pixels of (x, y).
inline bool colourNear(const QImage& img, double x, double y, QColor c, int r = 1) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
      if (px >= 0 && py >= 0 && px < img.width() && py < img.height() && img.pixelColor(px, py).rgb() == c.rgb())
        return true;
    }
  return false;
}
