// Shared by the viewer benchmarks: a large parameter file made from the
// example's L-alanine.
#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace viewerbench {

// L-alanine tiled over n cells along a, b and c: a parameter file.
inline QString tiledAlanine(const QString& dir, int na, int nb, int nc) {
  QFile in(QString(ZERNA_SOURCE_DIR) + "/examples/first-run/true.par");
  in.open(QIODevice::ReadOnly | QIODevice::Text);
  const QStringList lines = QTextStream(&in).readAll().split('\n');
  // A regular expression given to indexOf must match the whole line, hence the trailing wildcard.
  // The template needs both an ATOMS and a CELL line, as both indices are used directly.
  const int atomsAt = lines.indexOf(QRegularExpression("^ATOMS.*"));
  QStringList head = lines.mid(0, atomsAt);
  QStringList block;
  for (int l = atomsAt + 1; l < lines.size() && !lines[l].startsWith("STOP"); ++l) block << lines[l];
  head[head.indexOf(QRegularExpression("^CELL.*"))] = QString("CELL %1 %2 %3 90 90 90 0.71073")
                                                           .arg(5.9279 * na)
                                                           .arg(12.2597 * nb)
                                                           .arg(5.7939 * nc);
  // 13 is the number of ATOM lines per cell; it is not counted from the block, so it must change
  // if the template does.
  QString out = head.join('\n') + "\nATOMS " + QString::number(13 * na * nb * nc) + "\n";
  int res = 0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < nc; ++k) {
        ++res;
        for (const QString& l : block) {
          // Lines that belong to an atom but do not start with ATOM are repeated unchanged in
          // every copy.
          if (!l.startsWith("ATOM ")) {
            out += l + "\n";
            continue;
          }
          QStringList w = l.split(' ', Qt::SkipEmptyParts);
          w[4] = QString::number(res);
          // Shifts the fraction by whole cells, then rescales it to the longer edge, which keeps
          // real distances. With x = 0.5, i = 2 and na = 5 the result is 0.5 of the new edge, or
          // 2.5 old edges.
          w[5] = QString::number((w[5].toDouble() + i) / na, 'f', 6);
          w[6] = QString::number((w[6].toDouble() + j) / nb, 'f', 6);
          w[7] = QString::number((w[7].toDouble() + k) / nc, 'f', 6);
          out += w.join(' ') + "\n";
        }
      }
  const QString path = dir + "/tiled.par";
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Text);
  QTextStream(&f) << out << "STOP\n";
  return path;
}

}  // namespace viewerbench
