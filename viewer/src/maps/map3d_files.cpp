// Grid files: the loader and the XPLOR, cube, binary cube and VASP readers
// and writers.
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "maps/gridtext.h"
#include "maps/map3d.h"

#include <cstdint>
#include <limits>
#include "molecule/Atom.h"

using gridtext::parse;
using gridtext::qstr;
using gridtext::words;

namespace {
// Fills a map from an XPLOR, cube, binary cube or VASP file and writes it back out in the first,
// second and fourth of these. Loading starts in readmap, which picks a reader; the reader checks
// the header, sets counts, cell, matrices and origin, then fills the values, and the statistics
// and gradients follow. In memory x runs fastest, then y, then z, with lengths in Å. Cubes run the
// other way and count in bohr, so their code reorders and rescales. The writers share one opening
// and one closing step and rely on the geometry members that a reader or constructor has set.
constexpr double kBohr = 0.5291772108;
// Rejected ends the load at once. WithErrors still gets statistics, but readmap answers false for
// it as well; XPLOR is the one reader that uses it, since the others give up at the first value
// they cannot read.
enum Outcome { Rejected = 0, WithErrors = 1, Completed = 2 };

// Runs of blanks become one blank and the ends are trimmed, so the cube titles can be split at
// single blanks afterwards.
QString simplified(std::string_view l) { return qstr(l).simplified(); }

void rejectMessage(const QString& text) { qCritical().noquote() << text; }

// Angles between cell edges, in degrees.
float angle(const arma::fvec3& u, const arma::fvec3& v) {
  // The cosine is clamped because rounding can push it just past 1 for parallel vectors, for
  // instance to 1.0000001, and acos would then give NaN instead of 0 degrees.
  const double c = arma::dot(arma::conv_to<arma::vec>::from(u), arma::conv_to<arma::vec>::from(v)) /
                   (arma::norm(u) * arma::norm(v));
  return float(std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / 3.141592653589793);
}
}  // namespace

// Returns true only for a file read without error. The file is opened first whatever its type, so
// a missing file is reported before a reader is chosen. The filecomment label must exist already,
// because the text readers write the title into it.
bool map3d::readmap(QString type, QString fileName, int ao) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    qCritical().noquote() << "File \"" + fileName + "\" does not exist or cannot be opened";
    return false;
  }
  QProgressBar bar;
  bar.setFixedSize(300, 30);
  bar.setWindowTitle("Reading " + QFileInfo(fileName).fileName());
  bar.show();
  printInfoLine("Reading map file : " + fileName);
  int outcome = Rejected;
  // Cleared so that a count from an earlier load cannot stand for this one; each reader sets it
  // once it accepts the grid, or at the end of its read.
  expectedCount_ = 0;
  // The ending decides between the two cube readers, and its case counts. The binary reader opens
  // the file again by name, hence the close.
  if (type == "CUBE" && fileName.endsWith(".cubeb")) {
    f.close();
    outcome = readCubeBinary(fileName);
  } else if (type == "XPLOR" || type == "CUBE" || type == "POSCAR") {
    // The whole file is held in memory. Its size then serves the readers as an upper bound for the
    // counts a header declares.
    LineReader in(f.readAll());
    if (type == "XPLOR") outcome = readXplor(in, bar);
    else if (type == "CUBE") outcome = readCube(in, bar, fileName, ao);
    else outcome = readVasp(in, bar);
  } else {
    qCritical().noquote() << " Unknown map type " + type + ": no grid read from " + fileName;
  }
  // A rejected file leaves here before the statistics, as its header or values may be half set. A
  // file read with errors goes on with the values it did give.
  if (outcome == Rejected) return false;
  closeStatistics();
  bar.setWindowTitle("Computing gradients");
  // Gradients only over a whole grid.
  if (complete()) ComputeGradients();
  auto info = [](const QString& s) { std::cout << kInfoPrefix << s.toStdString() << std::endl; };
  info(" Map parameters</b>");
  std::cout << " " << std::endl;
  info(" Map Id    \t= " + mapFile);
  info(" Map Type  \t= " + mapType);
  info(QString(" Nx, Ny, Nz (incl extremums) \t= %1,%2,%3").arg(nxyz[0]).arg(nxyz[1]).arg(nxyz[2]));
  info(QString(" Nx, Ny, Nz\t= %1,%2,%3").arg(maxIndex[0]).arg(maxIndex[1]).arg(maxIndex[2]));
  info(QString(" dx, dy, dz\t= %1,%2,%3").arg(dxyz(0)).arg(dxyz(1)).arg(dxyz(2)));
  info(QString(" Origin    \t= %1 , %2 , %3").arg(origin_orth(0)).arg(origin_orth(1)).arg(origin_orth(2)));
  // The grid's box, as the panel shows it: an XPLOR map's cell may be
  // larger than the part of it the file holds.
  info(QString(" Dimensions\t= %1 x %2 x %3 A")
           .arg(double(mapBox.getLength(1)))
           .arg(double(mapBox.getLength(2)))
           .arg(double(mapBox.getLength(3))));
  info(QString(" Angles    \t= %1 x %2 x %3").arg(cell(3)).arg(cell(4)).arg(cell(5)));
  std::cout << " " << std::endl;
  bar.setTextVisible(false);
  bar.hide();
  return outcome == Completed;
}

// ---- XPLOR ----------------------------------------------------------------

int map3d::readXplor(LineReader& in, QProgressBar& bar) {
  // The first line is not used; writeXplor leaves it empty.
  in.readLine();
  // Line 2 counts the title lines ("       2", or "       2 !NTITLE").
  const std::vector<std::string_view> head = words(in.readLine());
  const LineReader atTitles = in;
  int ntitle = -1;
  // The number counts as a title count only when it stands alone or is followed by a word starting
  // with "!". Thus "2 !NTITLE" is taken and "2 maps added" is not. The limit by file size keeps a
  // huge number from driving the title loop.
  if (head.empty() || !(head.size() == 1 || head[1][0] == '!') || !parse(head[0], ntitle) ||
      std::int64_t(ntitle) > in.size())
    ntitle = -1;
  std::vector<std::string_view> g;
  int gi[9] = {};
  // Reads nine integers, three per axis: divisions of the cell edge, first point, last point.
  // Further words are ignored. The answer also tells whether the titles were counted rightly,
  // since a title line will not normally parse as nine integers.
  auto gridLine = [&]() {
    g = words(in.readLine());
    bool ok = g.size() >= 9;
    for (int i = 0; ok && i < 9; ++i) ok = parse(g[std::size_t(i)], gi[i]);
    return ok;
  };
  // The first title line decides three things below: the comment, whether the values are integers,
  // and the first guess at the column layout. It stays empty when the file counts zero titles.
  QString line3;
  bool ok = false, counted = false;
  if (ntitle >= 0) {
    for (int t = 0; t < ntitle; ++t) {
      const std::string_view l = in.readLine();
      if (t == 0) line3 = qstr(l);
    }
    ok = counted = gridLine();
  }
  // No count, or one the titles do not follow: two REMARK lines, or one
  // line of another kind.
  if (!ok) {
    in = atTitles;
    line3 = qstr(in.readLine());
    if (line3.startsWith("REMARK")) in.readLine();
    ok = gridLine();
  }
  // The word "integer" in the title, in upper or lower case, switches to values split at blanks
  // and to a grid without a unit.
  const bool integer = line3.toLower().contains("integer");
  // The writer puts "REMARK --" before the comment: it is not part of it.
  mapComment = (line3.startsWith("REMARK --") ? line3.mid(9) : line3).simplified();
  // The label is more than display: the writers take their title from its text. It is set before
  // the grid line is judged, so a rejected file also shows its title.
  filecomment->setText(mapComment);
  if (!ok) {
    rejectMessage("Error reading file");
    return Rejected;
  }
  const std::string_view cellLine = in.readLine();
  const std::vector<std::string_view> c = words(cellLine);
  if (c.size() != 6) {
    rejectMessage("Error reading file");
    rejectMessage("Cell line is incorrect : \"" + qstr(cellLine) + "\"");
    return Rejected;
  }
  for (int i = 0; i < 6; ++i) {
    double v = 0;
    if (!parse(c[std::size_t(i)], v)) {
      rejectMessage("Error reading file");
      return Rejected;
    }
    cell(i) = float(v);
  }
  // For "30 0 29" on an axis this gives 30 divisions, first point 0 and last point 29.
  for (int a = 0; a < 3; ++a) {
    isample(a) = gi[3 * a];
    iorigin(a) = gi[3 * a + 1];
    iextend(a) = gi[3 * a + 2];
  }
  // Refused before anything is sized from them: counts and cell that give
  // no grid, or a grid larger than the file can hold.
  const std::uint64_t count = std::uint64_t(std::max(0, int(iextend(0) - iorigin(0) + 1))) *
                              std::uint64_t(std::max(0, int(iextend(1) - iorigin(1) + 1))) *
                              std::uint64_t(std::max(0, int(iextend(2) - iorigin(2) + 1)));
  // An angle of 0 or 180 degrees would flatten the cell, so both ends are excluded. A NaN fails
  // these comparisons too.
  const bool cellOk = cell(0) > 0 && cell(1) > 0 && cell(2) > 0 && cell(3) > 0 && cell(3) < 180 &&
                      cell(4) > 0 && cell(4) < 180 && cell(5) > 0 && cell(5) < 180;
  // A value takes at least one byte, so a grid with more points than the file has bytes is
  // impossible. A last point that lies before the first gives a factor of 0 above, and so a count
  // of 0.
  if (isample.min() < 1 || count == 0 || !cellOk || count > std::uint64_t(in.size())) {
    rejectMessage("Error reading file");
    rejectMessage(" The grid or cell line of the XPLOR file describes no grid the file can hold");
    return Rejected;
  }
  // Both ends are included: points 0 to 29 make 30 points with highest index 29. The step comes
  // from the divisions of the cell, not from the points held: 15 Å in 30 divisions is 0.5 Å, even
  // if the file covers only part of the cell.
  for (int a = 0; a < 3; ++a) {
    nxyz[a] = iextend(a) - iorigin(a) + 1;
    maxIndex[a] = nxyz[a] - 1;
    dxyz(a) = cell(a) / float(isample(a));
  }
  sectionSize = nxyz[0] * nxyz[1];
  // The layout by the first line of values, 6 fields of 12 characters or 5
  // of 15 (72 or 75 characters when full): a title need not say which.
  bool standard = (counted && ntitle == 0) || line3.startsWith("REMARK");
  {
    // Looks ahead on a copy, so the real reader stays before the axis order line. The two lines
    // passed over are that one and the first section's number.
    LineReader ahead = in;
    ahead.readLine();
    ahead.readLine();
    std::string_view l = ahead.readLine();
    while (!l.empty() && gridtext::blank(l.back())) l.remove_suffix(1);
    // A section smaller than a full line shortens its first line: with 4 points it is 48
    // characters wide in one layout and 60 in the other.
    const std::size_t six = std::size_t(std::min(sectionSize, 6)), five = std::size_t(std::min(sectionSize, 5));
    const std::vector<std::string_view> lw = words(l);
    float v = 0;
    const bool numbers = std::all_of(lw.begin(), lw.end(), [&v](std::string_view w) { return parse(w, v); });
    // The exact width is tried first, as it also works when numbers touch. Counting words is the
    // second choice and needs a section of at least 6 points, because with 5 or fewer both layouts
    // put the same number on the line.
    if (l.size() == 12 * six) standard = true;
    else if (l.size() == 15 * five) standard = false;
    else if (numbers && sectionSize >= 6 && lw.size() == 6) standard = true;
    else if (numbers && sectionSize >= 6 && lw.size() == 5) standard = false;
  }
  const int width = standard ? 12 : 15, P = standard ? 6 : 5;
  if (!standard) printInfoLine(" Detected a JANA modified XPLOR file format ");
  // Set before the values are read, so a file that breaks off leaves fewer values than expected
  // and can be told from a whole one.
  expectedCount_ = count;
  // The order matters: the orthogonal origin is the product of the matrix and the fractional
  // origin, so both must be ready before it, and the box is set up last.
  map_fract2orth = map_getfract2orth();
  map_orth2fract = map_getorth2fract();
  origin_grid = iorigin;
  origin_frac = grid2frac(arma::conv_to<arma::fvec>::from(iorigin));
  origin_orth = map_fract2orth * origin_frac;
  setup_mapbox(Qt::white);
  // Passes the axis order line; the one further down passes the first section's number. From then
  // on the section loop reads the following number line itself.
  in.readLine();
  values.clear();
  values.reserve(count);
  // Integer grids are labels (atoms, basins): no unit. The values are
  // taken as they are; their power serves the cube export.
  fileUnit = integer ? FileUnit{} : fileUnitOf(mapComment);
  setValuePower(fileUnit.known() ? fileUnit.power : 0.0);
  bar.setRange(0, nxyz[2]);
  bar.setTextVisible(true);
  in.readLine();
  integerGrid = integer;
  // A section of 25 x 25 = 625 values at 6 per line has 104 full lines and one line with a single
  // value.
  const int full = sectionSize / P, rest = sectionSize % P;
  bool failed = false;
  // Cuts by column because neighbouring numbers may touch, as a minus sign can fill the blank
  // between them. A bad or missing field ends the line there: the values before it stay, the loop
  // goes on with the next line, and the read ends as WithErrors.
  auto fixedLine = [&](int nvals) {
    const std::string_view l = in.readLine();
    for (int f = 0; f < nvals; ++f) {
      const std::size_t at = std::size_t(f * width);
      float v = 0;
      if (at >= l.size() || !parse(l.substr(at, std::size_t(width)), v)) {
        qCritical() << "Error reading file (float)";
        failed = true;
        return;
      }
      values.push_back(v);
    }
  };
  // Same rule on failure as fixedLine, but split at blanks, so integer grids need not keep to the
  // column widths.
  auto tokenLine = [&](int nvals) {
    const std::vector<std::string_view> w = words(in.readLine());
    for (int f = 0; f < nvals; ++f) {
      float v = 0;
      if (std::size_t(f) >= w.size() || !parse(w[std::size_t(f)], v)) {
        qCritical() << "Error reading file";
        failed = true;
        return;
      }
      values.push_back(v);
    }
  };
  // Each section starts on a new line, so its remainder is read as a short line of its own rather
  // than filled up from the next section.
  for (int k = 0; k < nxyz[2]; ++k) {
    for (int l = 0; l < full; ++l) integer ? tokenLine(P) : fixedLine(P);
    if (rest) integer ? tokenLine(rest) : fixedLine(rest);
    if ((k & 15) == 0) bar.setValue(k + 1);
    // Takes the number line of the next section, or the closing -9999 line after the last one.
    in.readLine();
  }
  bar.setValue(nxyz[2]);
  qDebug() << " done reading ... ";
  return failed ? WithErrors : Completed;
}

// Every writer ends here: one log line for a file written whole, none for a
// file whose writing failed (the caller names that one).
bool map3d::reportWritten(const QFile& f, const QString& kind) {
  if (f.error() != QFileDevice::NoError) return false;
  printInfoLine(kind + " map written successfully to " + f.fileName());
  return true;
}

// Every writer: a complete map, the file opened for writing and a progress
// bar of `steps` named after it.
bool map3d::startWriting(QFile& f, QProgressBar& bar, int steps) {
  // Computed afresh because writers step through the values by it.
  sectionSize = nxyz[0] * nxyz[1];
  // Tested before the file is opened: opening truncates, so a map with missing values would
  // otherwise empty an existing file. It also lets the writers index the values without further
  // checks.
  if (!complete()) {
    qCritical().noquote() << " The map " + mapName + " misses values: not written to " + f.fileName();
    return false;
  }
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  bar.setFixedSize(300, 30);
  bar.setWindowTitle("Writing " + QFileInfo(f.fileName()).fileName());
  bar.setRange(0, steps);
  bar.setTextVisible(true);
  bar.show();
  return true;
}

// Writes two titles, the grid line, the cell, the axis order and the sections. The REMARK prefix
// is what readXplor strips from the comment and takes as a sign of the 6 by 12 layout.
bool map3d::writeXplor(QString fileName) {
  QFile f(fileName);
  QProgressBar bar;
  if (!startWriting(f, bar, nxyz[2])) return false;
  std::string out;
  // Room for one section: 12 characters per value and at most one line end each, plus its number
  // line. The text is written out and emptied after each section.
  out.reserve(std::size_t(sectionSize) * 13 + 256);
  out += "\n       2\nREMARK --" + filecomment->text().toStdString() +
         "\nREMARK -- Map written by ZernaViewer\n";
  // Every point stays where it is: NA divisions of the edge, the first and
  // last points at their whole grid positions.
  for (int a = 0; a < 3; ++a) {
    // The first point comes from origin_grid, not iorigin, because a cube has iorigin at zero and
    // its true place in origin_grid. An origin of -15 with 81 points gives the range -15 to 65.
    gridtext::putI(out, isample(a), 8);
    gridtext::putI(out, origin_grid(a), 8);
    gridtext::putI(out, origin_grid(a) + nxyz[a] - 1, 8);
  }
  out += '\n';
  for (int i = 0; i < 6; ++i) gridtext::putE(out, cell(i), 12, 5);
  out += "\nZYX\n";
  // The values are held per Å³ whatever file they came from.
  for (int k = 0; k < nxyz[2]; ++k) {
    out += ' ' + std::to_string(k) + '\n';
    const float* v = values.data() + std::size_t(k) * std::size_t(sectionSize);
    for (int m = 0; m < sectionSize; ++m) {
      gridtext::putE(out, v[m], 12, 5);
      // The line is also closed at the end of the section, so the next section number starts on
      // its own line.
      if (m % 6 == 5 || m == sectionSize - 1) out += '\n';
    }
    f.write(out.data(), qint64(out.size()));
    out.clear();
    if ((k & 15) == 0) bar.setValue(k);
  }
  out += "   -9999\n\n";
  f.write(out.data(), qint64(out.size()));
  f.close();
  return reportWritten(f, "Xplor");
}

// ---- Cubes ------------------------------------------------------------------

// Cell, matrices and origins of a cube from its axes and counts. The grid
// keeps the file's own frame, so it stays on the file's atoms whatever the
// direction of its axes.
bool map3d::cubeGeometry() {
  // Needs nxyz, fileAxes and origin_orth set by the caller. N points span N - 1 steps, so 81
  // points 0.2 Å apart make an edge of 16 Å with 80 divisions, and the last point lies at fraction
  // 1. A single point counts as one division, which keeps the edge from having no length.
  arma::fmat33 edges;
  for (int a = 0; a < 3; ++a) {
    maxIndex[a] = nxyz[a] - 1;
    isample(a) = std::max(1, maxIndex[a]);
    edges.col(a) = fileAxes.row(a).t() * float(isample(a));
    dxyz(a) = arma::norm(fileAxes.row(a));
  }
  // Must come before the inversion further down, which has no result for axes lying in one plane.
  if (spannedVolume(edges) == 0.0) {
    rejectMessage(" The axes of the CUBE file span no volume");
    return false;
  }
  // Point counts beyond the index range cannot be held, whatever the file
  // says (the values themselves are checked against the file size later).
  if (int64_t(nxyz[0]) * nxyz[1] * nxyz[2] > std::numeric_limits<int>::max()) {
    rejectMessage(" The grid of the CUBE file holds more points than the file can");
    // The counts are cleared so that later code does not multiply them beyond the range of int.
    nxyz[0] = nxyz[1] = nxyz[2] = 0;
    return false;
  }
  iorigin.zeros();
  iextend = arma::ivec3{maxIndex[0], maxIndex[1], maxIndex[2]};
  sectionSize = nxyz[0] * nxyz[1];
  cell(0) = arma::norm(edges.col(0));
  cell(1) = arma::norm(edges.col(1));
  cell(2) = arma::norm(edges.col(2));
  // Usual cell order: the angle between the second and third edges comes first, then first and
  // third, then first and second.
  cell(3) = angle(edges.col(1), edges.col(2));
  cell(4) = angle(edges.col(0), edges.col(2));
  cell(5) = angle(edges.col(0), edges.col(1));
  // The edges themselves serve as the matrix. One rebuilt from the six cell numbers would lose the
  // direction of the axes, which lengths and angles do not hold.
  map_fract2orth = edges;
  map_orth2fract = arma::inv(edges);
  qDebug().noquote() << " Cube Cell = " + armaText(cell.t());
  origin_frac = map_orth2fract * origin_orth;
  // The nearest whole grid position, needed by the XPLOR writer. With an origin of -3 Å along an
  // edge of 16 Å in 80 divisions, the fraction is -0.1875 and the position -15. The exact origin
  // stays in origin_orth.
  for (int a = 0; a < 3; ++a) origin_grid(a) = int(std::lround(origin_frac(a) * isample(a)));
  qDebug() << " origin_grid " << origin_grid(0) << origin_grid(1) << origin_grid(2);
  setup_mapbox(Qt::white);
  return true;
}

// Reads one map out of a text cube. In an orbital file `ao` is the number of the wanted orbital.
// In a file with several values per point it counts them from 1, and 0 or less means the first.
// With one value per point it must not be above 0.
int map3d::readCube(LineReader& in, QProgressBar& bar, QString fileName, int ao) {
  const QString t1 = simplified(in.readLine()), t2 = simplified(in.readLine());
  filecomment->setText(t1 + " " + t2);
  mapComment = t1 + " " + t2;
  for (const QString& t : {t1, t2}) {
    if (!t.contains("Sc.")) continue;
    const QStringList w = t.split(' ', Qt::SkipEmptyParts);
    int at = 0;
    while (at < w.size() && !w[at].contains("Sc.")) ++at;
    bool ok = false;
    // Takes the word after the one holding "Sc.", so "Sc. 1.5" gives 1.5. Past the last word,
    // value() returns an empty string, which fails the conversion instead of reading out of range.
    const float s = w.value(at + 1).toFloat(&ok);
    scaleFactor = ok ? s : 0.f;
    if (!ok) printInfoLine("Error reading scale factor from comments");
  }
  std::vector<std::string_view> w = words(in.readLine());
  int natoms = 0;
  if (w.empty() || !parse(w[0], natoms)) {
    rejectMessage("Error reading file at Nb atoms");
    return Rejected;
  }
  // An atom line holds five numbers: ten characters at the least.
  const long long declared = std::llabs(static_cast<long long>(natoms));
  // A file of 1000 bytes can thus declare at most 100 atoms, which also bounds the loop that skips
  // them.
  if (declared > in.size() / 10) {
    rejectMessage(" The CUBE file declares " + QString::number(declared) + " atoms: impossible, its " +
                  QString::number(in.size()) + " bytes cannot hold as many atom lines");
    return Rejected;
  }
  // By the cube format, a negative atom count announces a list of orbital numbers after the atoms.
  // The sign is kept here because natoms is made positive below.
  const bool orbitals = natoms < 0;
  if (orbitals && ao < 0) {
    rejectMessage(" CUBE file contains Atomic Orbitals, but none is requested !");
    return Rejected;
  }
  // An optional fifth field: the values each point holds, one map each.
  int nval = 1;
  if (w.size() >= 5 && (!parse(w[4], nval) || nval < 1)) {
    rejectMessage(" The CUBE file's count of values per point (line 3, \"" + qstr(w[4]) +
                  "\") is not a number of 1 or more");
    return Rejected;
  }
  if (orbitals && nval > 1) {
    rejectMessage(" The CUBE file holds atomic orbitals and " + QString::number(nval) +
                  " values per point: such a layout is not read");
    return Rejected;
  }
  if (!orbitals && nval == 1 && ao > 0) {
    qCritical() << " Atomic Orbitals" << ao << "is requested, but CUBE file does not contain any !";
    return Rejected;
  }
  if (nval > 1 && ao > nval) {
    rejectMessage(" Value " + QString::number(ao) + " of each point is requested, but the CUBE file holds " +
                  QString::number(nval));
    return Rejected;
  }
  natoms = int(declared);
  {
    double o[3] = {0, 0, 0};
    bool ok = w.size() >= 4;
    for (int i = 0; ok && i < 3; ++i) ok = parse(w[std::size_t(i + 1)], o[i]);
    if (!ok) {
      rejectMessage("Error reading CUBE file at origin");
      return Rejected;
    }
    // The header's lengths are in bohr; converting them on entry lets all later geometry work in
    // Å.
    for (int i = 0; i < 3; ++i) origin_orth(i) = float(o[i] * kBohr);
  }
  for (int a = 0; a < 3; ++a) {
    w = words(in.readLine());
    if (w.empty() || !parse(w[0], nxyz[a]) || nxyz[a] < 1) {
      rejectMessage("Error reading CUBE file at dimension " + QString::number(a + 1));
      return Rejected;
    }
    bool ok = w.size() >= 4;
    for (int i = 0; ok && i < 3; ++i) {
      double v = 0;
      ok = parse(w[std::size_t(i + 1)], v);
      fileAxes(a, i) = float(v * kBohr);
    }
    if (!ok) {
      rejectMessage("Error reading CUBE file at matrix lign " + QString::number(a + 1));
      return Rejected;
    }
  }
  if (!cubeGeometry()) return Rejected;
  // The atoms are passed over, not stored; the lines must still be consumed to reach the values.
  for (int i = 0; i < natoms; ++i) in.readLine();
  const int nz = nxyz[2];
  // `m` is how many values each point has in the file and `pick` is the position of the wanted one
  // among them.
  int m = 1, pick = 0;
  if (orbitals) {
    const std::vector<std::string_view> ol = words(in.readLine());
    int count = -1;
    // The list must hold as many numbers as its first word says: "2 5 6" is three words for a
    // count of 2.
    if (ol.empty() || !parse(ol[0], count) || int(ol.size()) != count + 1) {
      rejectMessage(" Something was wrong in atomic orbitals number");
      return Rejected;
    }
    const QList<int> list = checkCubeAo(fileName);
    if (!list.isEmpty() && list.first() == -1) {
      rejectMessage(" Something was wrong in atomic orbitals number");
      return Rejected;
    }
    if (!list.contains(ao)) {
      qCritical() << " CUBE file " << fileName << " does not contain requested Atomic Orbital " << ao;
      return Rejected;
    }
    // The position in the list is what selects the value: in a list of 5 and 6, orbital 6 gives m
    // = 2 and pick = 1.
    m = list.size();
    pick = list.indexOf(ao);
  } else if (nval > 1) {
    m = nval;
    pick = std::max(ao, 1) - 1;
    if (ao <= 0)
      printInfoLine(" The CUBE file holds " + QString::number(nval) +
                    " values per point: this map is the first of them, values 2 to " + QString::number(nval) +
                    " are maps of their own when the file is opened");
  }
  const std::uint64_t count = std::uint64_t(nxyz[0]) * std::uint64_t(nxyz[1]) * std::uint64_t(nz);
  // Counts the values of all maps in the file, not just the picked one, and does so before any
  // memory is reserved.
  if (count * std::uint64_t(m) > std::uint64_t(in.size())) {
    rejectMessage(" The grid of " + fileName + " holds more points than the file can");
    return Rejected;
  }
  expectedCount_ = count;
  const int r = nz * m;
  bar.setRange(0, nxyz[0]);
  bar.setTextVisible(true);
  // The values wait in `buffer` in file order, because their unit factor is settled only after the
  // read. `values` is thus assigned only once the whole grid has been read.
  std::vector<float> row(static_cast<std::size_t>(r)), buffer;
  buffer.reserve(count);
  // The values follow each other by blanks and line ends, however many to
  // a line; a line whose words do not all read is taken by fields of 13
  // characters (numbers that touch).
  std::vector<float> pending;
  // What is left of a line carries over to the next row, so a row may begin in the middle of a
  // line.
  std::size_t next = 0;
  // Loads the numbers of the next line that has any, passing over blank ones. If a word does not
  // read, the numbers already taken from that line are dropped and the whole line is cut again by
  // columns, so no value enters twice. False means the end of the file or an unreadable field.
  auto refill = [&]() {
    pending.clear();
    next = 0;
    while (pending.empty()) {
      if (in.atEnd()) {
        qCritical() << "Error reading file at line" << "";
        return false;
      }
      const std::string_view l = in.readLine();
      const std::vector<std::string_view> lw = words(l);
      bool ok = true;
      for (const std::string_view& w : lw) {
        float v = 0;
        if (!parse(w, v)) {
          ok = false;
          break;
        }
        pending.push_back(v);
      }
      if (ok) continue;
      pending.clear();
      for (std::size_t at = 0; at < l.size(); at += 13) {
        const std::string_view field = l.substr(at, 13);
        if (words(field).empty()) continue;
        float v = 0;
        if (!parse(field, v)) {
          qCritical() << "Error reading file at line" << qstr(l);
          if (!orbitals) {
            qCritical() << " Trying to decode " << qstr(field) << " from " << at << " for 13 char ";
            popDialog("Critical!", "This cube file is probably invalid. Check at line \n" + qstr(l).trimmed(), this,
                      QMessageBox::Warning, 1, "OK");
          }
          return false;
        }
        pending.push_back(v);
      }
    }
    return true;
  };
  for (int ix = 0; ix < nxyz[0]; ++ix) {
    for (int iy = 0; iy < nxyz[1]; ++iy) {
      for (int q = 0; q < r; ++q) {
        if (next >= pending.size() && !refill()) return Rejected;
        row[std::size_t(q)] = pending[next++];
      }
      // Takes every m-th value: with m = 2 and pick = 1, a row of three points uses positions 1, 3
      // and 5.
      for (int iz = 0; iz < nz; ++iz) buffer.push_back(row[std::size_t(pick + iz * m)]);
    }
    bar.setValue(ix + 1);
  }
  // The file's values are per bohr^p by what the file says (the suite's
  // statement, or the quantity a foreign title names; an orbital's p is
  // 3/2 unless the statement gives a unit): once converted, every length
  // and value of the map is in angstrom. A quantity not known is taken as
  // it is.
  fileUnit = fileUnitOf(t1 + "\n" + t2);
  // A stated unit wins over the default for orbitals; a quantity merely guessed from the title
  // does not.
  if (orbitals && !fileUnit.stated) {
    fileUnit = FileUnit{};
    fileUnit.quantity = "atomic orbital";
    fileUnit.power = 1.5;
  }
  // Passing -1 keeps the values as they stand, for an unknown quantity or one already per
  // angstrom. No rescaling is asked for, as the new values are not in place yet. The call must
  // come before fileToMap_ is read; for a density per bohr³ the factor is 1 / 0.529177³, about
  // 6.748.
  setCubeUnit(fileUnit.known() && fileUnit.bohr ? fileUnit.power : -1, false);
  unitbox->show();
  const float toAngstrom = float(fileToMap_);
  values.assign(count, 0.f);
  std::size_t n = 0;
  // The file runs z fastest and the map x fastest. On a 10 x 10 x 10 grid, point (1, 2, 3) is
  // value 123 of the file and goes to index 1 + 10 * (2 + 10 * 3) = 321.
  for (int ix = 0; ix < nxyz[0]; ++ix)
    for (int iy = 0; iy < nxyz[1]; ++iy)
      for (int iz = 0; iz < nz; ++iz)
        values[std::size_t(ix) + std::size_t(nxyz[0]) * (std::size_t(iy) + std::size_t(nxyz[1]) * iz)] =
            buffer[n++] * toAngstrom;
  qDebug() << " End of reading.. setting up some values ";
  return Completed;
}

// Walks through records that each stand between two 4-byte lengths. There is no title and no
// choice among several values. Numbers are copied byte for byte, so the file must have the byte
// order of the machine.
int map3d::readCubeBinary(QString fileName) {
  qDebug() << "mapfile endswith cubeb";
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) {
    qCritical().noquote() << "File \"" + fileName + "\" does not exist or cannot be opened";
    return Rejected;
  }
  const QByteArray bytes = f.readAll();
  qint64 at = 0;
  // Copies all n bytes or none, and moves on only when it succeeds, so a file cut short is noticed
  // at the first piece missing.
  auto take = [&](void* out, qint64 n) {
    if (at + n > bytes.size()) return false;
    std::memcpy(out, bytes.constData() + at, std::size_t(n));
    at += n;
    return true;
  };
  // Integers take 8 bytes in the file; the lower 32 bits are kept and read as signed, so a
  // negative atom count stays negative.
  auto integer = [&](int& v) {
    qint64 w = 0;
    if (!take(&w, 8)) return false;
    v = int(qint32(w & 0xffffffff));
    return true;
  };
  auto real = [&](double& v) { return take(&v, 8); };
  qint32 len = 0;
  int natoms = 0;
  double r[3];
  if (!take(&len, 4) || !integer(natoms) || !real(r[0]) || !real(r[1]) || !real(r[2]) || !take(&len, 4))
    return Rejected;
  for (int i = 0; i < 3; ++i) origin_orth(i) = float(r[i] * kBohr);
  for (int a = 0; a < 3; ++a) {
    if (!take(&len, 4) || !integer(nxyz[a]) || !real(r[0]) || !real(r[1]) || !real(r[2]) || !take(&len, 4))
      return Rejected;
    if (nxyz[a] < 1) {
      rejectMessage("Error reading CUBE file at dimension " + QString::number(a + 1));
      return Rejected;
    }
    for (int i = 0; i < 3; ++i) fileAxes(a, i) = float(r[i] * kBohr);
  }
  if (!cubeGeometry()) return Rejected;
  // Exactly the header's atoms: a value row may be 40 bytes long too.
  for (long long i = 0; i < std::llabs(static_cast<long long>(natoms)); ++i) {
    // The leading length is consumed by then, so 44 bytes remain: the 40 of the atom itself and
    // the closing 4-byte length.
    if (!take(&len, 4) || len != 40 || at + 44 > bytes.size()) return Rejected;
    at += 44;
  }
  const int nz = nxyz[2];
  const std::uint64_t count = std::uint64_t(nxyz[0]) * std::uint64_t(nxyz[1]) * std::uint64_t(nz);
  // Every value takes 8 bytes here, which gives a tighter bound than in the text formats.
  if (count * 8 > std::uint64_t(bytes.size())) {
    rejectMessage(" The grid of " + fileName + " holds more points than the file can");
    return Rejected;
  }
  std::vector<double> row(static_cast<std::size_t>(nz));
  values.assign(count, 0.f);
  // Binary cubes carry no title: a density, per bohr³.
  fileUnit = FileUnit{};
  fileUnit.quantity = "electron density";
  fileUnit.power = 3;
  setCubeUnit(3.0, false);
  unitbox->show();
  const double toAngstrom = fileToMap_;
  for (int ix = 0; ix < nxyz[0]; ++ix)
    for (int iy = 0; iy < nxyz[1]; ++iy) {
      // One record holds a whole column along z: with 80 points its length must read 640. Any
      // other length means the position in the file is lost, and the read is rejected.
      if (!take(&len, 4) || len != 8 * nz || !take(row.data(), 8 * qint64(nz)) || !take(&len, 4))
        return Rejected;
      for (int iz = 0; iz < nz; ++iz)
        values[std::size_t(ix) + std::size_t(nxyz[0]) * (std::size_t(iy) + std::size_t(nxyz[1]) * iz)] =
            float(row[std::size_t(iz)] * toAngstrom);
    }
  // Set at the very end, so a read that stops halfway leaves the 0 from readmap although `values`
  // already has its full size.
  expectedCount_ = count;
  return Completed;
}

// Writes the exact origin and axes of the map, so a cube that was read comes back on the same
// points up to the printed digits. Positions are taken in Å in the map's orthogonal frame.
bool map3d::writeCube(QString fileName, QList<QString> names, QList<arma::fvec3> positions) {
  QFile f(fileName);
  QProgressBar bar;
  if (!startWriting(f, bar, nxyz[0])) return false;
  std::string out;
  // Two comment lines, whatever the comment holds: its first line, then its
  // second with the scale factor (on the first for a one-line comment) and
  // what the values are.
  static const QRegularExpression stated("\\s*\\[values: [^\\]]*\\]");
  const QString factor = QString::number(double(scaleFactor), 'g', 6);
  const QStringList T = filecomment->text().split('\n');
  QString first = T.value(0), second = T.value(1);
  // An old statement about the values is removed before the current one is added; otherwise they
  // would pile up with every save, or contradict each other after a change of unit.
  first.remove(stated);
  second.remove(stated);
  if (T.size() == 1) first += " Sc. " + factor;
  else second += "Sc. " + factor;
  const QString statement = valueStatement();
  if (!statement.isEmpty()) second += (second.isEmpty() ? "" : "  ") + statement;
  out += (first + "\n" + second + "\n").toStdString();
  // The shorter list decides, so no atom is written without both a name and a position.
  const int natoms = int(std::min(names.size(), positions.size()));
  gridtext::putI(out, natoms, 5);
  for (int i = 0; i < 3; ++i) gridtext::putF(out, origin_orth(i) / kBohr, 12, 6);
  out += '\n';
  for (int a = 0; a < 3; ++a) {
    gridtext::putI(out, nxyz[a], 5);
    // Undoes what cubeGeometry did: an edge of 16 Å over 80 divisions is a step of 0.2 Å, written
    // as 0.377945 bohr.
    const arma::fvec3 step = map_fract2orth.col(a) / float(isample(a));
    for (int i = 0; i < 3; ++i) gridtext::putF(out, step(i) / kBohr, 12, 6);
    out += '\n';
  }
  Atom::initZProperties();
  for (int j = 0; j < natoms; ++j) {
    int Z = 0;
    // Searches the table by symbol. If several entries share one, the smallest key wins, so the
    // result does not depend on the order in which the table is walked.
    for (auto it = Atom::zproperties.constBegin(); it != Atom::zproperties.constEnd(); ++it)
      if (it.value()->symbol == names[j] && (Z == 0 || it.key() < Z)) Z = it.key();
    if (Z == 0) qWarning().noquote() << " Unknown element " + names[j] + ": written with Z = 0";
    gridtext::putI(out, Z, 5);
    gridtext::putF(out, Z, 12, 6);
    for (int i = 0; i < 3; ++i) gridtext::putF(out, positions[j](i) / kBohr, 12, 6);
    out += '\n';
  }
  // Back to the bohr-based values a cube holds.
  const float toBohr = cubeFactor();
  const int nz = nxyz[2];
  for (int ix = 0; ix < nxyz[0]; ++ix) {
    for (int iy = 0; iy < nxyz[1]; ++iy) {
      for (int iz = 0; iz < nz; ++iz) {
        // Walks z fastest, as the format wants, while the index follows the x-fastest order in
        // memory.
        const float v = values[std::size_t(ix) + std::size_t(iy) * nxyz[0] + std::size_t(iz) * sectionSize];
        gridtext::putE(out, v * toBohr, 13, 5);
        // Each column along z ends its line: 80 points give 13 full lines and one line of 2. The
        // 13-character fields match the width readCube falls back on when numbers touch.
        if (iz % 6 == 5 || iz == nz - 1) out += '\n';
      }
    }
    f.write(out.data(), qint64(out.size()));
    out.clear();
    bar.setValue(ix + 1);
  }
  out += '\n';
  f.write(out.data(), qint64(out.size()));
  f.close();
  return reportWritten(f, "Cube");
}

// ---- VASP -------------------------------------------------------------------

int map3d::readVasp(LineReader& in, QProgressBar& bar) {
  qDebug() << "reading AECCAR map";
  mapComment = simplified(in.readLine());
  filecomment->setText(mapComment);
  const std::vector<std::string_view> sw = words(in.readLine());
  float s = 0;
  // A factor of zero would collapse the cell, and one that is not finite would spoil every length.
  // A negative one is legal and is handled after the vectors are known.
  if (sw.empty() || !parse(sw[0], s) || s == 0.0f || !std::isfinite(s)) {
    popDialog("Error", "Error reading the scale factor", nullptr, QMessageBox::Critical, 1, "Close");
    rejectMessage("Error reading the scale factor");
    return Rejected;
  }
  for (int a = 0; a < 3; ++a) {
    const std::vector<std::string_view> w = words(in.readLine());
    for (int i = 0; i < 3; ++i) {
      float v = 0;
      if (std::size_t(i) < w.size()) parse(w[std::size_t(i)], v);
      fileAxes(a, i) = v;
    }
  }
  // A negative scale is the cell's volume in Å³.
  if (s < 0.0f) {
    // The volume of the unscaled vectors has to be known first. By the format's convention, -1000
    // with vectors spanning 125 Å³ stands for a factor of 2. Vectors without volume give 0, and
    // the volume test below then refuses the file.
    const double V0 = spannedVolume(fileAxes);
    s = V0 > 0.0 ? vaspScale(s, V0) : 0.0f;
  }
  // Kept for writeVasp, which divides the vectors by it again.
  scaleFactor = s;
  qDebug().noquote() << "mat " + armaText(fileAxes);
  const std::vector<std::string_view> names = words(in.readLine());
  const std::vector<std::string_view> counts = words(in.readLine());
  if (names.size() != counts.size()) {
    popDialog("Error", "Error in the number of atoms", nullptr, QMessageBox::Critical, 1, "Close");
    rejectMessage("Error in the number of atoms");
    return Rejected;
  }
  const arma::fvec3 a = fileAxes.row(0).t(), b = fileAxes.row(1).t(), c = fileAxes.row(2).t();
  // The scale applies to the lengths only, since angles do not change with it.
  cell = {arma::norm(a) * s, arma::norm(b) * s, arma::norm(c) * s, angle(b, c), angle(a, c), angle(a, b)};
  origin_orth.zeros();
  origin_frac.zeros();
  origin_grid.zeros();
  iorigin.zeros();
  const double V = map_getCellVolume();
  // Written as a negation so that a NaN volume is refused too. The same volume later divides every
  // value, so it must not be near zero.
  if (!(V > 1e-9)) {
    rejectMessage(" The lattice vectors of the VASP file span no volume");
    return Rejected;
  }
  std::string_view mode = in.readLine();
  // A line starting with S is the optional one for selective dynamics; the coordinate mode then
  // stands on the next line.
  if (!mode.empty() && (mode[0] == 'S' || mode[0] == 's')) mode = in.readLine();
  const QString m = qstr(mode).trimmed();
  const QChar first = m.isEmpty() ? QChar() : m[0].toUpper();
  if (first != 'D' && first != 'C' && first != 'K') {
    popDialog("Error", "Keyword expected : Direct or Cartesian", nullptr, QMessageBox::Critical, 1, "Close");
    rejectMessage("Keyword expected : Direct or Cartesian");
    return Rejected;
  }
  // The atoms are only skipped. The test for the end of the file stops a false, very large count
  // from looping on.
  for (const std::string_view& cnt : counts) {
    int n = 0;
    if (!parse(cnt, n)) n = 0;
    for (int i = 0; i < n; ++i) {
      if (in.atEnd()) {
        rejectMessage("Error in the number of atoms");
        return Rejected;
      }
      in.readLine();
    }
  }
  in.readLine();
  const std::vector<std::string_view> g = words(in.readLine());
  for (int i = 2; i >= 0; --i) {
    if (std::size_t(i) >= g.size() || !parse(g[std::size_t(i)], nxyz[i]) || nxyz[i] < 1) {
      popDialog("Error", "Error reading ZYX", nullptr, QMessageBox::Critical, 1, "Close");
      rejectMessage("Error reading ZYX");
      return Rejected;
    }
    qDebug() << " dim[" << i << "]=" << nxyz[i];
  }
  const std::uint64_t total = std::uint64_t(nxyz[0]) * std::uint64_t(nxyz[1]) * std::uint64_t(nxyz[2]);
  if (total > std::uint64_t(in.size())) {
    rejectMessage(" The grid of the VASP file holds more points than the file can");
    return Rejected;
  }
  // N points on a periodic edge: N divisions, the last point one step
  // before the next cell's first.
  for (int i = 0; i < 3; ++i) {
    // Unlike a cube, the divisions equal the points: 50 points on an edge of 10 Å are 0.2 Å apart
    // and the last lies at 9.8 Å.
    maxIndex[i] = nxyz[i] - 1;
    isample(i) = nxyz[i];
    iextend(i) = maxIndex[i];
    dxyz(i) = cell(i) / float(nxyz[i]);
  }
  sectionSize = nxyz[0] * nxyz[1];
  map_fract2orth = map_getfract2orth();
  map_orth2fract = map_getorth2fract();
  setup_mapbox(Qt::white);
  const std::uint64_t lines = total / 5, rest = total % 5;
  // The progress bar counts in int, so larger numbers are capped at 2^30 here and in the updates
  // below.
  bar.setRange(0, int(std::min<std::uint64_t>(lines, 1u << 30)));
  bar.setTextVisible(true);
  values.clear();
  values.reserve(total);
  // Charge over the cell's volume in Å³.
  setValuePower(3.0);
  // The file holds the density times the cell volume: a value of 500 in a cell of 1000 Å³ becomes
  // 0.5 per Å³.
  const float Vf = float(V);
  // Reads one line of up to five values. They already run x fastest, so they are appended without
  // reordering.
  auto line = [&](std::uint64_t index, int nvals) {
    const std::string_view l = in.readLine();
    for (int k = 0; k < nvals; ++k) {
      // Columns of 18 characters whose first one is left out: the fields start at 1, 19, 37, 55
      // and 73. A line that is too short gives an empty field and so goes on to the reading by
      // blanks.
      const std::size_t at = std::size_t(1 + 18 * k);
      float v = 0;
      const std::string_view field = at < l.size() ? l.substr(at, 17) : std::string_view();
      if (!parse(field, v)) {
        // Fields written wider than 18 characters still read by blanks.
        const std::vector<std::string_view> w = words(l);
        if (int(w.size()) >= nvals && parse(w[std::size_t(k)], v)) {
          values.push_back(v / Vf);
          continue;
        }
        qCritical() << "Error reading file at line" << index << qstr(l);
        qCritical() << " Trying to decode " << qstr(field) << " from " << at << " for " << 17 << " char ";
        popDialog("Critical!", "This VASP file is probably invalid. Check at line \n" + qstr(l).trimmed(), this,
                  QMessageBox::Warning, 1, "OK");
        return false;
      }
      values.push_back(v / Vf);
    }
    return true;
  };
  for (std::uint64_t L = 0; L < lines; ++L) {
    if (!line(L, 5)) return Rejected;
    if (L % std::uint64_t(sectionSize) == 0) bar.setValue(int(std::min<std::uint64_t>(L, 1u << 30)));
  }
  // A grid whose size is not a multiple of 5 ends with a shorter line. What follows the grid in
  // the file is left unread.
  if (rest && !line(lines, int(rest))) return Rejected;
  expectedCount_ = total;
  qDebug() << "Grid read ok";
  return Completed;
}

bool map3d::writeVasp(QString fileName, QList<QString> names, QList<int> counts, QList<arma::fvec3> positions) {
  QFile f(fileName);
  const std::uint64_t total = std::uint64_t(nxyz[0]) * nxyz[1] * nxyz[2];
  QProgressBar bar;
  if (!startWriting(f, bar, int(std::min<std::uint64_t>(total / 5, 1u << 30)))) return false;
  // The file's cell is the grid's periodic box: N points per edge, each one
  // step apart, so every point keeps its place.
  arma::fmat33 L;
  // Adds the step that closes the period: a cube's edge of 16 Å with 80 divisions and 81 points
  // becomes 16.2 Å. For a map read from a VASP file the two numbers are equal and the edge is
  // unchanged.
  for (int a = 0; a < 3; ++a) L.col(a) = map_fract2orth.col(a) * (float(nxyz[a]) / float(isample(a)));
  const double V = std::fabs(arma::det(arma::conv_to<arma::mat>::from(L)));
  const arma::fmat33 Linv = arma::inv(L);
  std::string out = filecomment->text().toStdString() + "\n   " +
                    QString::number(double(scaleFactor), 'g', 6).toStdString() + "\n";
  for (int a = 0; a < 3; ++a) {
    // Dividing by the scale written above makes factor times vector give the true edge. The edges
    // are columns in L but lines in the file, hence the index order (j, a).
    for (int j = 0; j < 3; ++j) gridtext::putF(out, L(j, a) / scaleFactor, 12, 6);
    out += '\n';
  }
  out += "   ";
  for (const QString& n : names) out += n.toStdString() + "    ";
  out += '\n';
  for (int c : counts) out += "     " + std::to_string(c);
  out += "\nDirect\n";
  // The atoms must come grouped by element in the order of `names` and `counts`, as the file holds
  // nothing else to tell them apart. The format has no origin, so the map's first point becomes
  // zero and the atoms are shifted with it.
  for (const arma::fvec3& p : positions) {
    // Fractions of the map's cell to fractions of the written box.
    const arma::fvec3 q = Linv * (map_fract2orth * p - origin_orth);
    for (int j = 0; j < 3; ++j) gridtext::putF(out, q(j), 10, 6);
    out += '\n';
  }
  // The leading line end makes the empty line that readVasp skips between the atoms and the point
  // counts.
  out += "\n  " + std::to_string(nxyz[0]) + "  " + std::to_string(nxyz[1]) + "  " + std::to_string(nxyz[2]) + '\n';
  const float Vf = float(V);
  for (std::uint64_t j = 0; j < total; ++j) {
    out += ' ';
    // Multiplies by the volume of the written box, the one a reader will divide by. The blank plus
    // 17 characters fill the 18-character columns that readVasp cuts.
    gridtext::putE(out, double(values[j] * Vf), 17, 10, true);
    if (j % 5 == 4 || j == total - 1) out += '\n';
    // Written out in pieces of about 1 MiB, so a large grid never stands in memory as text in
    // full.
    if (out.size() > (1u << 20)) {
      f.write(out.data(), qint64(out.size()));
      out.clear();
      bar.setValue(int(std::min<std::uint64_t>(j / 5, 1u << 30)));
    }
  }
  f.write(out.data(), qint64(out.size()));
  f.close();
  return reportWritten(f, "VASP");
}
