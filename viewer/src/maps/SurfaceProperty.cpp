/*
 * Writes a text table of another map's values over a surface: it walks the surface's first
 * triangle buffer, measures each triangle and samples the property map at its corners or centroid.
 */
#include "maps/SurfaceProperty.h"

#include <QFile>
#include <QTextStream>

#include "maps/map3d.h"

bool writeSurfaceProperty(const map3d& surface, const map3d& property, bool integer, const QString& path,
                          const std::function<void()>& perLine) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  QTextStream out(&file);
  out.setCodec("UTF-8");
  out << "\n" << " N\t\tS\t\tPr" << "\n";
  const std::vector<float>& v = surface.surfaceTriangles[0];
  // A triangle is three vertices of six floats, position before normal, so triangle 2 starts at
  // float 36 and its corners at 36, 42 and 48.
  const std::size_t count = v.size() / 18;  // a trailing partial group is no triangle
  for (std::size_t t = 0; t < count; ++t) {
    const float* g = v.data() + 18 * t;
    const arma::fvec3 p0{g[0], g[1], g[2]}, p1{g[6], g[7], g[8]}, p2{g[12], g[13], g[14]};
    if (!property.is_inMapVolume_fuzzy(p0)) continue;
    const float area = 0.5f * arma::norm(arma::cross(arma::fvec3(p2 - p0), arma::fvec3(p1 - p0)));
    // t counts skipped triangles too, so the numbers in the file can have gaps but still index the
    // surface's buffer.
    out << static_cast<qulonglong>(t) << " " << area;
    if (integer) {
      for (const arma::fvec3* p : {&p0, &p1, &p2}) out << " " << static_cast<int>(property.getGridValue(*p, 0, true));
    } else {
      const arma::fvec3 c = (p0 + p1 + p2) / 3.0f;
      out << " " << property.getGridValue(c, 0, true);
    }
    out << "\n";
    if (perLine) perLine();
  }
  out.flush();
  file.close();
  return file.error() == QFileDevice::NoError;
}
