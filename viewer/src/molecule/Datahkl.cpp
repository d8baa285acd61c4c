/*
 * Reads reflections from a text file, selects and expands them by symmetry, rates how well Fo and
 * Fc agree, and turns them into a density map by Fourier transform. The file's reflections stay in
 * `list_orig`, while `list` is the working selection that the R factors, the index extents and the
 * map use. Symmetry operators are stored once and applied again after every new selection, so they
 * should be given before the limits are set. Packed indices in a small hash set keep mates from
 * being added twice and tell the synthesis which Friedel mates it must supply itself.
 */
#include "molecule/Datahkl.h"

#include <fftw3.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <new>

#include "Lib/input_checks.h"
#include "commons/UsefullFunctions.h"
#include "molecule/Symop.h"

// The phase comes in degrees and is kept in radians: 90 becomes about 1.5708.
hklsingledata::hklsingledata(int h, int k, int l, float Fo, float Fc, float phase, float s, float sigFo)
    : h(h), k(k), l(l), Fo(Fo), Fc(Fc), phi(float(double(phase) * 3.1415926536 / 180.0)), s(s), sigFo(sigFo) {}

hklsingledata::hklsingledata(arma::fvec3 hkl) : h(int(hkl(0))), k(int(hkl(1))), l(int(hkl(2))) {}

// Orders by h, then k, then l. Amplitudes and phase play no part, in agreement with operator==.
bool hklsingledata::operator<(const hklsingledata& o) const {
  if (h != o.h) return h < o.h;
  if (k != o.k) return k < o.k;
  return l < o.l;
}

void hklsingledata::inverthkl() {
  h = -h;
  k = -k;
  l = -l;
  // 2 pi - phi is the conjugate phase -phi shifted by a full turn: 0.5 becomes about 5.783, with
  // the same cosine and the opposite sine.
  phi = float(6.28318530718 - double(phi));
}

hklsingledata hklsingledata::getFriedel() const {
  hklsingledata f(*this);
  f.inverthkl();
  return f;
}

namespace {

const char* const kFourBad = " Something is wrong in FOUR file line : ";

// (h, k, l) packed for hashing; indices beyond 2^20 are refused before.
inline quint64 hklKey(int h, int k, int l) {
  // The offset makes each index non-negative and at most 21 bits wide, so l takes bits 0 to 20, k
  // bits 21 to 41 and h bits 42 to 62. Bit 63 stays clear, so adding 1 to a key cannot wrap to 0.
  return (quint64(quint32(h + (1 << 20))) << 42) | (quint64(quint32(k + (1 << 20))) << 21) |
         quint64(quint32(l + (1 << 20)));
}

// A set of packed indices by open addressing: no allocation per entry.
class HklSet {
 public:
  explicit HklSet(std::size_t n) {
    // The size is a power of two, so that a mask can replace the modulo, and at least 2n: n = 10
    // gives 32. At most half the slots fill if no more than n different keys go in, and the probe
    // loops rely on an empty slot to stop.
    std::size_t size = 16;
    while (size < 2 * n) size <<= 1;
    slots_.assign(size, 0);
    mask_ = size - 1;
  }
  // True when the key was not there yet.
  bool insert(quint64 key) {
    const quint64 k = key + 1;  // 0 marks an empty slot
    // The product is taken before the shift, so the slot comes from well-mixed middle bits. A
    // collision moves on to the next slot, and the mask wraps the end round to the start.
    for (std::size_t i = std::size_t(k * 0x9E3779B97F4A7C15ull >> 20) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == k) return false;
      if (slots_[i] == 0) {
        slots_[i] = k;
        return true;
      }
    }
  }
  bool contains(quint64 key) const {
    const quint64 k = key + 1;
    for (std::size_t i = std::size_t(k * 0x9E3779B97F4A7C15ull >> 20) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == k) return true;
      // Keys are not removed, so the first empty slot on the same probe path as insert() proves
      // the key absent.
      if (slots_[i] == 0) return false;
    }
  }

 private:
  std::vector<quint64> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

// The refinement program writes comment lines ("!") ahead of the data, then
// one line per reflection: h k l s, the non-anomalous Fo Fc phase, then (its
// own layout, 11 or more words) the anomalous Fo Fc phase and sigma(Fo);
// shorter lines carry sigma(Fo) eighth.
hkldata* hkldata::readFOUR(QString path) {
  qDebug() << " ReadFOUR " << path;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qCritical() << " Cannot open FOUR file " << path;
    return nullptr;
  }
  QTextStream in(&file);
  // The C locale reads a decimal point whatever the user's language settings.
  const QLocale c = QLocale::c();
  QList<hklsingledata> refl;
  QString title, firstLine;
  bool seenData = false;
  int lineno = 0;
  // The line, and where and why, as the properties program names them.
  auto refuse = [&](const QString& line, const QString& why) {
    qCritical().noquote() << kFourBad + line + "\n file " + path + ", line " + QString::number(lineno) + ": " + why;
    // Returning the null pointer lets the reading loop log and leave in one statement. The caller
    // owns the object returned on success.
    return nullptr;
  };
  static const char* const kField[8] = {"MILLER INDEX h", "MILLER INDEX k", "MILLER INDEX l", "sin(theta)/lambda",
                                        "Fobs", "Fcalc", "phase", "sigma"};
  while (!in.atEnd()) {
    const QString line = in.readLine();
    ++lineno;
    const QString t = line.trimmed();
    if (firstLine.isEmpty() && !t.isEmpty()) firstLine = t;
    if (t.isEmpty()) continue;
    if (t.startsWith('!')) {
      if (seenData) return refuse(line, "a comment line among the reflections");
      const int at = t.indexOf("molecular file:", 0, Qt::CaseInsensitive);
      // 15 is the length of "molecular file:". The first such comment with text after it gives the
      // title.
      if (at >= 0 && title.isEmpty()) title = t.mid(at + 15).trimmed();
      continue;
    }
    const QStringList w = t.split(' ', Qt::SkipEmptyParts);
    double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // Indices count from 0: a line of 11 words takes sigma from w[10], one of 8 words from w[7].
    // The first seven fields sit in the same place in both layouts.
    const int sigWord = w.size() >= 11 ? 10 : 7;
    for (int i = 0; i < 8; ++i) {
      const int at = i == 7 ? sigWord : i;
      if (at >= w.size()) return refuse(line, QString("missing ") + kField[i]);
      bool ok = false;
      v[i] = c.toDouble(w[at], &ok);
      // The finite test is separate because "nan" and "inf" convert without an error.
      if (!ok || !std::isfinite(v[i]))
        return refuse(line, QString("unreadable ") + kField[i] + " \"" + w[at] + "\"");
    }
    // Whole indices within those of the properties program's readers (and
    // far within the hash key): 1.5 is no index, nor is 10000.
    for (int i = 0; i < 3; ++i)
      if (v[i] != std::floor(v[i]) || std::fabs(v[i]) > zlib::kLargestMillerIndex)
        return refuse(line, QString("impossible ") + kField[i] + " " + w[i] + ", expecting an integer from -" +
                                QString::number(zlib::kLargestMillerIndex) + " to " +
                                QString::number(zlib::kLargestMillerIndex));
    seenData = true;
    // The file has s ahead of the amplitudes but the constructor takes it after the phase, hence
    // v[3] following v[6].
    refl << hklsingledata(int(v[0]), int(v[1]), int(v[2]), float(v[4]), float(v[5]), float(v[6]), float(v[3]),
                          float(v[7]));
  }
  if (refl.isEmpty()) {
    qCritical().noquote() << kFourBad + firstLine + "\n file " + path + ": no reflection in the file";
    return nullptr;
  }
  qDebug() << " Done : " << refl.size() << " HKL read.";
  auto* d = new hkldata(refl);
  d->title = title.isEmpty() ? QFileInfo(path).fileName() : title;
  d->filename = QFileInfo(path).fileName();
  return d;
}

float hkldata::getRfactor_F() const {
  float num = 0, den = 0;
  for (const hklsingledata& r : list) {
    // Squared differences over squared Fo, in percent, with no square root: a single reflection
    // with Fo = 10 and Fc = 9 gives 1.
    num += (r.Fo - r.Fc) * (r.Fo - r.Fc);
    den += r.Fo * r.Fo;
  }
  if (list.isEmpty() || double(den) < 1e-5) return 0;
  return 100.0f * num / den;
}

float hkldata::getRfactor_I() const {
  if (list.isEmpty()) return 0;
  float num = 0, den = 0;
  for (const hklsingledata& r : list) {
    const float o2 = r.Fo * r.Fo, c2 = r.Fc * r.Fc;
    num += (o2 - c2) * (o2 - c2);
    den += o2 * o2;
  }
  // The denominator is floored, where the F version returns 0. For Fo = 10 and Fc = 9 the result
  // is 100 * (100 - 81)^2 / 100^2 = 3.61.
  if (den < 1e-4f) den = 1e-4f;
  return 100.0f * num / den;
}

float hkldata::getwRfactor_F() const {
  float num = 0, den = 0;
  for (const hklsingledata& r : list) {
    // The floor keeps the weight 1/sigma^2 finite when sigma is zero or negative; it can reach 1e8
    // at most.
    const float sig = r.sigFo > 1e-4f ? r.sigFo : 1e-4f;
    const double inv = 1.0 / double(sig);
    const float w = float(inv * inv);
    num += w * (r.Fo - r.Fc) * (r.Fo - r.Fc);
    den += w * r.Fo * r.Fo;
  }
  if (list.isEmpty() || double(den) < 1e-5) return 0;
  return 100.0f * num / den;
}

float hkldata::getwRfactor_I() const {
  if (list.isEmpty()) return 0;
  float num = 0, den = 0;
  for (const hklsingledata& r : list) {
    const float o2 = r.Fo * r.Fo, c2 = r.Fc * r.Fc;
    // sigma(I) = 2 |Fo| sigma(Fo)
    float sI = 2.0f * std::fabs(r.Fo) * r.sigFo;
    // The negated test also catches a NaN, besides the zero that Fo = 0 gives.
    if (!(sI > 1e-5f)) sI = 1e-5f;
    const double inv = 1.0 / double(sI);
    const float w = float(inv * inv);
    num += w * (o2 - c2) * (o2 - c2);
    den += w * o2 * o2;
  }
  if (den < 1e-4f) den = 1e-4f;
  return 100.0f * num / den;
}

// Generates one scan of `list` per index and direction. An empty list returns the start value, so
// the minimum is 10000 and the maximum -10000, an inverted range.
#define HKL_EXTENT(name, field, start, cmp)   \
  int hkldata::name() const {                 \
    int v = start;                            \
    for (const hklsingledata& r : list)       \
      if (r.field cmp v) v = r.field;         \
    return v;                                 \
  }
HKL_EXTENT(getHmin, h, 10000, <)
HKL_EXTENT(getKmin, k, 10000, <)
HKL_EXTENT(getLmin, l, 10000, <)
HKL_EXTENT(getHmax, h, -10000, >)
HKL_EXTENT(getKmax, k, -10000, >)
HKL_EXTENT(getLmax, l, -10000, >)
#undef HKL_EXTENT

void hkldata::expand_to_hemisphere(QList<Symop*> symops) {
  qDebug() << " Expanding hkl to sphere " << " initsize = " << list.size() << " initsize orig= " << list_orig.size();
  // A new call replaces the stored operators. The loop starts at 1 because the first operator is
  // taken as the identity, whose mates are the reflections themselves.
  ops_.clear();
  for (int p = 1; p < symops.size(); ++p) {
    qDebug() << "symop: " << symops[p]->get_symline();
    ops_.emplace_back(symops[p]->get_rot(), symops[p]->get_trans());
  }
  expandList();
  qDebug() << " endsize = " << list.size() << " endsize orig= " << list_orig.size();
}

// F(R^T h) = F(h) exp(-2 pi i h.t) for x' = R x + t: the mates of every
// reflection of `list`, each index once (the first met wins).
void hkldata::expandList() {
  if (ops_.empty()) return;
  // Sized for the case where no mate coincides with another, which the set needs to keep empty
  // slots.
  HklSet seen(std::size_t(list.size()) * (ops_.size() + 1));
  list.reserve(list.size() * int(ops_.size() + 1));
  for (const hklsingledata& r : list) seen.insert(hklKey(r.h, r.k, r.l));
  // The count is fixed before the loops: the list grows as mates are appended, and those must not
  // be expanded in turn.
  const int n0 = list.size();
  for (const auto& op : ops_) {
    const arma::fmat33& R = op.first;
    const arma::fvec3& t = op.second;
    for (int i = 0; i < n0; ++i) {
      const hklsingledata r = list.at(i);
      // Reading R down its columns applies the transpose. A twofold axis along b, diag(-1, 1, -1),
      // sends (1, 2, 3) to (-1, 2, -3). Rounding removes the float error before the index is used
      // as a key.
      const int hp = int(std::lround(R(0, 0) * r.h + R(1, 0) * r.k + R(2, 0) * r.l));
      const int kp = int(std::lround(R(0, 1) * r.h + R(1, 1) * r.k + R(2, 1) * r.l));
      const int lp = int(std::lround(R(0, 2) * r.h + R(1, 2) * r.k + R(2, 2) * r.l));
      if (!seen.insert(hklKey(hp, kp, lp))) continue;
      hklsingledata m(r);
      m.sethkl(hp, kp, lp);
      const double ht = double(r.h) * t(0) + double(r.k) * t(1) + double(r.l) * t(2);
      // Amplitudes, s and sigma are those of the parent; the phase alone shifts. With t = (0, 0.5,
      // 0), k = 1 shifts it by -pi and k = 2 by a full turn. It is not brought back into one turn,
      // since the synthesis takes its sine and cosine.
      m.phi = float(double(r.phi) - 6.283185307179586 * ht);
      list.append(m);
    }
  }
}

void hkldata::setLimits(float smin, float smax, float sigcut) {
  list.clear();
  for (const hklsingledata& r : list_orig) {
    // Reflections with almost no sigma are dropped even when the cut is 0, which also protects the
    // division in the next test. The limits on s are inclusive.
    if (double(r.sigFo) < 1e-4) continue;
    if (smin <= r.s && r.s <= smax && r.Fo / r.sigFo >= sigcut) list << r;
  }
  std::cout << kInfoPrefix << " Keeping " << list.size() << "/" << list_orig.size() << " data " << std::endl;
  std::cout << kInfoPrefix << " R(F) = " << getRfactor_F() << std::endl;
  std::cout << kInfoPrefix << " R2(I) = " << getRfactor_I() << std::endl;
  // Expansion comes after the R factors are printed, so that they count the selected reflections
  // without their mates.
  expandList();
}

std::vector<float> hkldata::getFTgrid(int m, int n, float volume, arma::ivec3 isample, arma::ivec3 iorigin,
                                      arma::ivec3 iextend, arma::fvec3 cellLengths, QString& error) {
  std::vector<float> result;
  error.clear();
  if (list.isEmpty()) {
    error = "No reflection is left within the limits: no map can be built.";
    return result;
  }
  if (!(volume > 0)) {
    error = "The cell volume is not positive: no map can be built.";
    return result;
  }
  const char* axis = "abc";
  std::size_t cells = 1;
  for (int a = 0; a < 3; ++a) {
    if (isample(a) < 1 || isample(a) > 4096 || iextend(a) < iorigin(a)) {
      error = QString("The map box along %1 is not valid (%2 grid intervals per cell edge).")
                  .arg(axis[a])
                  .arg(isample(a));
      return result;
    }
    cells *= std::size_t(isample(a));
  }
  // Every index is bounded by its own sin(theta)/lambda: |h| <= 2 s |a|; the
  // grid must sample the highest index twice per period.
  int hmax[3] = {0, 0, 0};
  for (const hklsingledata& r : list) {
    const int idx[3] = {r.h, r.k, r.l};
    for (int a = 0; a < 3; ++a) {
      const int ai = std::abs(idx[a]);
      // The extra 1 allows for rounding: s = 0.5 and an edge of 10 let an index of 11 pass and
      // refuse 12.
      if (double(ai) > 2.0 * double(r.s) * double(cellLengths(a)) + 1.0) {
        error = QString("Reflection %1 %2 %3 lies beyond its sin(theta)/lambda %4: the file is not valid.")
                    .arg(r.h)
                    .arg(r.k)
                    .arg(r.l)
                    .arg(double(r.s));
        return result;
      }
      if (ai > hmax[a]) hmax[a] = ai;
    }
  }
  for (int a = 0; a < 3; ++a)
    if (isample(a) <= 2 * hmax[a]) {
      // An index h and its mate -h need separate slots. With h = 10 and 20 points both fall on
      // slot 10, so 21 points are the least.
      error = QString("The grid is too coarse for the reflections: %1 points per cell edge %2 are needed, "
                      "%3 are set. Use a smaller step.")
                  .arg(2 * hmax[a] + 1)
                  .arg(axis[a])
                  .arg(isample(a));
      return result;
    }
  // The box includes both end points, hence the + 1: -5 to 5 is 11 points.
  const std::size_t nx = std::size_t(iextend(0) - iorigin(0) + 1), ny = std::size_t(iextend(1) - iorigin(1) + 1),
                    nz = std::size_t(iextend(2) - iorigin(2) + 1);
  fftw_complex* buf = nullptr;
  try {
    if (cells > (std::size_t(1) << 31)) throw std::bad_alloc();
    buf = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * cells));
    if (!buf) throw std::bad_alloc();
    result.resize(nx * ny * nz);
  } catch (const std::bad_alloc&) {
    // The result may fail to allocate after the buffer succeeded, so the buffer is released here.
    if (buf) fftw_free(buf);
    result.clear();
    error = "Not enough memory for this Fourier map: use a smaller box or a larger step.";
    return result;
  }
  ProgressDialog progress("Fourier Transform", " Initializing hkl lists...", nullptr, 0, 3);
  progress.show();
  for (std::size_t i = 0; i < cells; ++i) buf[i][0] = buf[i][1] = 0.0;
  const int N0 = isample(0), N1 = isample(1), N2 = isample(2);
  auto slot = [&](int h, int k, int l) {
    // The second modulo brings negative indices into range: -3 on 10 points gives slot 7. The same
    // mapping later wraps box points outside the cell.
    const int a = ((h % N0) + N0) % N0, b = ((k % N1) + N1) % N1, c = ((l % N2) + N2) % N2;
    return (std::size_t(c) * std::size_t(N1) + std::size_t(b)) * std::size_t(N0) + std::size_t(a);
  };
  HklSet present(std::size_t(list.size()));
  for (const hklsingledata& r : list) present.insert(hklKey(r.h, r.k, r.l));
  for (const hklsingledata& r : list) {
    // The multipliers choose the map: m = 1 and n = -1 give a difference map, m = 2 and n = -1 a
    // 2Fo - Fc map.
    const double f = double(m) * double(r.Fo) + double(n) * double(r.Fc);
    const double re = f * std::cos(double(r.phi)), im = f * std::sin(double(r.phi));
    const std::size_t p = slot(r.h, r.k, r.l);
    buf[p][0] += re;
    buf[p][1] += im;
    // F(-h) = F(h)* unless the list holds -h itself.
    if ((r.h || r.k || r.l) && !present.contains(hklKey(-r.h, -r.k, -r.l))) {
      // The mate gets the same real part and the opposite imaginary part. Reflection 0 0 0 is its
      // own mate and would be counted twice, so it is left out.
      const std::size_t q = slot(-r.h, -r.k, -r.l);
      buf[q][0] += re;
      buf[q][1] -= im;
    }
  }
  progress.setValue(1);
  // The dimensions run from slowest to fastest, the reverse of the usual order, to match slot().
  // The forward transform has the minus sign in its exponent that the synthesis needs.
  // FFTW_ESTIMATE leaves the filled buffer intact while planning; a measuring plan would overwrite
  // it.
  fftw_plan plan = fftw_plan_dft_3d(N2, N1, N0, buf, buf, FFTW_FORWARD, FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  progress.setValue(2);
  // FFTW does not normalise, so the volume is the only scale factor.
  const double invV = 1.0 / double(volume);
  std::size_t o = 0;
  for (std::size_t z = 0; z < nz; ++z)
    for (std::size_t y = 0; y < ny; ++y)
      for (std::size_t x = 0; x < nx; ++x)
        result[o++] = float(buf[slot(int(x) + iorigin(0), int(y) + iorigin(1), int(z) + iorigin(2))][0] * invV);
  fftw_free(buf);
  progress.hide();
  return result;
}
