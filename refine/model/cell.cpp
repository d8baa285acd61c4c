// Unit cell: CELL and ZERR lines and everything derived from the cell.
#include "model/cell.h"

#include <cmath>
#include <utility>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "model/line_tools.h"
#include "model/mat3.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Turns the CELL line into the cell record and answers questions that depend on it. readcell hands
// ZERR lines to read_zerr; for a CELL line it checks the numbers first, then lets derive_metric
// fill the record. set_orthogonal_cell feeds the same derivation a unit cube and raises
// orthogonal_atoms, which refuse_orthogonal_atoms tests and the next CELL line clears. sinthl2
// reads PRCP, so a cell must have been derived before it is called.
constexpr float kTwoPi2 = 19.7392f;
constexpr float kFourPi2 = 39.4784f;
constexpr float kDegToRad = 3.14159265f / 180.0f;
// Largest cell edge (A) a ZERR line may give.
using zlib::kLargestCell;

void read_zerr(ZernaState& st, const std::string& line) {
  CellModule& c = st.cellmodule;
  // Cleared first so that uncertainties from an earlier ZERR line do not linger; a line that
  // cannot be read draws a warning here.
  c.CELLSIG.fill(0.0f);
  fio::ListReader r(line);
  std::string kw;
  r >> kw;
  for (auto& s : c.CELLSIG) r >> s;
  if (!r)
    warning(st, UNIT_LISTING, line, "cannot read error on unit cell ",
            " Expecting   ZERR  sigA sigB sigC sigAL sigBE sigGa ");
  static const char* kNames[6] = {"sigA", "sigB", "sigC", "sigAL", "sigBE", "sigGA"};
  for (size_t k = 0; k < 6; ++k)
    check_number(st, c.CELLSIG[k], -kLargestCell, kLargestCell, par_source(st, line),
                 std::string("ZERR ") + kNames[k]);
  st.io.to_check(fio::fmt("(A,3F9.5,3F8.4)", {"ZERR : Unit Cell Error", c.CELLSIG[0], c.CELLSIG[1],
                                               c.CELLSIG[2], c.CELLSIG[3], c.CELLSIG[4],
                                               c.CELLSIG[5]}));
}

// Metric, reciprocal cell, volume, (sin theta/lambda)^2 coefficients and
// displacement factors of the cell cp; returns alpha* beta* gamma* of the
// direct reading of cp for the check file.
std::array<float, 3> derive_metric(ZernaState& st, const std::array<float, 6>& cp) {
  CellModule& c = st.cellmodule;
  std::array<float, 3> abc{cp[0], cp[1], cp[2]};
  std::array<float, 3> ang{cp[3], cp[4], cp[5]};
  std::array<float, 3> cs{};
  // A right angle is given a cosine of exactly 0, because the float cosine of 90 degrees is a tiny
  // non-zero number that would leak into the off-diagonal metric terms.
  for (int i = 0; i < 3; ++i)
    cs[static_cast<size_t>(i)] =
        ang[static_cast<size_t>(i)] == 90.0f ? 0.0f : std::cos(ang[static_cast<size_t>(i)] * kDegToRad);

  // Each off-diagonal term pairs two edges with the cosine of the angle between them, hence cs[2]
  // for a and b. With a = 10, b = 20 and gamma = 120 degrees, g[0][1] is about -100.
  Mat3f g{};
  g[0][0] = abc[0] * abc[0];
  g[1][1] = abc[1] * abc[1];
  g[2][2] = abc[2] * abc[2];
  g[0][1] = g[1][0] = abc[0] * abc[1] * cs[2];
  g[0][2] = g[2][0] = abc[0] * abc[2] * cs[1];
  g[1][2] = g[2][1] = abc[1] * abc[2] * cs[0];
  Mat3f adj{};
  float det = 0.0f;
  mat3inv(g, adj, det);
  if (det == 0.0f) {
    warning(st, UNIT_LISTING, "DET3=0", "cell inversion ");
    det = 1.0e-20f;
  }
  Mat3f gr{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) gr[i][j] = adj[i][j] / det;

  // Reciprocal edges are the roots of the inverse metric's diagonal, and the cosines are its
  // off-diagonal terms divided by those edges. An orthogonal edge of 10 gives 100 in g, 0.01 in gr
  // and 0.1 here.
  std::array<float, 3> rabc{std::sqrt(gr[0][0]), std::sqrt(gr[1][1]), std::sqrt(gr[2][2])};
  std::array<float, 3> rcs{gr[1][2] / (rabc[1] * rabc[2]), gr[0][2] / (rabc[0] * rabc[2]),
                           gr[0][1] / (rabc[0] * rabc[1])};
  std::array<float, 3> rang{};
  // arccos may clamp its argument in place, so the cosines stored later in RCPCOSABG are the
  // clamped ones.
  for (int i = 0; i < 3; ++i) rang[static_cast<size_t>(i)] = arccos(rcs[static_cast<size_t>(i)]);
  // Copied before the swap below, after which rang would hold the angles as they were read.
  const std::array<float, 3> listed = rang;

  // Only the first edge decides. For 0.1 0.1 0.1 90 90 90 the determinant 1e-6 becomes 1e6 and the
  // volume 1000. All the pairs must be swapped together with det, or the direct and reciprocal
  // halves of the record would disagree. CELLPAR keeps the numbers as read.
  if (cp[0] < 1.0f) {
    // The line gave the reciprocal cell.
    det = 1.0f / det;
    std::swap(g, gr);
    std::swap(abc, rabc);
    std::swap(cs, rcs);
    std::swap(ang, rang);
  }
  c.GDIRECT = g;
  c.GRECIP = gr;
  c.ABC = abc;
  c.COSABG = cs;
  c.RCPABC = rabc;
  c.RCPCOSABG = rcs;
  // The determinant of the metric is the square of the cell volume.
  c.VOLUME = std::sqrt(det);

  const auto& ra = c.RCPABC;
  const auto& rc = c.RCPCOSABG;
  // The order is 11, 22, 33, 12, 13, 23. The quarter comes from (sin theta/lambda)^2 being a
  // quarter of the squared reciprocal vector. Cross terms are stored single, and sinthl2 doubles
  // them. With a* = 0.1 the first coefficient is 0.0025, so reflection 2 0 0 gives 0.01.
  c.PRCP = {0.25f * ra[0] * ra[0], 0.25f * ra[1] * ra[1], 0.25f * ra[2] * ra[2],
            0.25f * ra[0] * ra[1] * rc[2], 0.25f * ra[0] * ra[2] * rc[1],
            0.25f * ra[1] * ra[2] * rc[0]};
  // Same order as PRCP, but here the cross factors already include the doubling for the symmetric
  // pair, so code applying them must not double again.
  c.UIJFAC = {kTwoPi2 * ra[0] * ra[0], kTwoPi2 * ra[1] * ra[1], kTwoPi2 * ra[2] * ra[2],
              kFourPi2 * ra[0] * ra[1], kFourPi2 * ra[0] * ra[2], kFourPi2 * ra[1] * ra[2]};
  return listed;
}

}  // namespace

float arccos(float& x) {
  if (std::fabs(x) > 1.0f) x = x > 0.0f ? 1.0f : -1.0f;
  // Zero is answered apart because the formula below divides by x.
  if (x == 0.0f) return 90.0f;
  const float t = std::atan(std::sqrt(1.0f - x * x) / x);
  // For negative x the arctangent is negative, and adding 180 brings the angle between 90 and 180:
  // x = -0.5 gives -60, hence 120.
  return x > 0.0f ? t * 57.29577f : 180.0f + 57.29577f * t;
}

float sinthl2(const ZernaState& st, int h, int k, int l) {
  const auto& p = st.cellmodule.PRCP;
  const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
  return p[0] * fh * fh + p[1] * fk * fk + p[2] * fl * fl +
         2.0f * (p[3] * fh * fk + p[4] * fh * fl + p[5] * fk * fl);
}

void refuse_orthogonal_atoms(ZernaState& st, const std::string& what) {
  if (!st.cellmodule.orthogonal_atoms) return;
  errorw(st, 0, what + ": the model is in orthogonal coordinates after ROTA (cell 1 1 1 90 90 90)",
         "its structure factors cannot be computed against the data of the crystal cell",
         "refine before ROTA; ROTA is for writing the rotated model");
}

void set_orthogonal_cell(ZernaState& st) {
  CellModule& c = st.cellmodule;
  // Edges of exactly 1 are not below 1, so derive_metric takes the cube as a direct cell and its
  // metric is the identity.
  c.CELLPAR = {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f};
  derive_metric(st, c.CELLPAR);
  c.orthogonal_atoms = true;
}

void readcell(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"readcell: " + ptext::rtrim(line)}));
  // ZERR lines leave before the counter, so NCELLREAD counts CELL lines only.
  if (line.compare(0, 4, "ZERR") == 0) {
    read_zerr(st, line);
    return;
  }
  CellModule& c = st.cellmodule;
  st.currentstatus.NCELLREAD += 1;

  std::string kw;
  std::array<float, 6> cp{};
  float lambda = 0.0f;
  if (!fio::read_list(line, kw, cp[0], cp[1], cp[2], cp[3], cp[4], cp[5], lambda))
    errorw(st, 0, line, " ERROR READING CELL a b c alpha beta gamma lambda ", "");
  if (lambda == 0.0f)
    errorw(st, 0, line, "ZERO WAVELENGTH !! in parameters file ",
           " Expecting   CELL a b c al be ga lambda ");
  c.CELLPAR = cp;
  c.WAVELENGTH = lambda;
  c.orthogonal_atoms = false;
  // An angle near zero makes two axes almost parallel and the metric nearly singular, so it is
  // refused before derive_metric inverts that metric.
  for (int i = 3; i < 6; ++i)
    if (std::fabs(cp[static_cast<size_t>(i)]) < 1.0f)
      errorw(st, 0, "", line, " check for unit cell angles (close to zero) ");
  // A cell edge of zero or below has no metric; refuse it rather than
  // deriving meaningless values.
  for (int i = 0; i < 3; ++i)
    if (cp[static_cast<size_t>(i)] <= 0.0f)
      errorw(st, 0, line, " ERROR : UNIT CELL EDGES MUST BE POSITIVE ",
             " Expecting   CELL a b c al be ga lambda ");
  {
    // The suite's rule for a cell, which the viewer applies too.
    const double cell[6] = {cp[0], cp[1], cp[2], cp[3], cp[4], cp[5]};
    if (auto r = zlib::cell_refusal(cell, lambda, par_source(st, line))) errorw(st, 0, r->what, r->where, r->expected);
  }

  const std::array<float, 3> rang = derive_metric(st, cp);
  st.io.to_check(fio::fmt("(A,3F9.3)", {" alpha* beta* gamma* =", rang[0], rang[1], rang[2]}));
  const auto& rabc = c.RCPABC;
  const auto& rcs = c.RCPCOSABG;

  st.io.to_check("=========   Crystal summary");
  st.io.to_check("");
  st.io.to_check("Cell parameters");
  const char* edge[3] = {"a           = ", "b           = ", "c           = "};
  const char* angle[3] = {"Alpha       = ", "Beta        = ", "Gamma       = "};
  for (int i = 0; i < 3; ++i)
    st.io.to_check(fio::fmt("(A,F10.3,A)", {edge[i], cp[static_cast<size_t>(i)], " A "}));
  for (int i = 0; i < 3; ++i)
    st.io.to_check(fio::fmt("(A,F10.3,A)", {angle[i], cp[static_cast<size_t>(i + 3)], " deg."}));
  st.io.to_check(fio::fmt("(A,F10.3,A)", {"Cell volume = ", c.VOLUME, " A3 "}));
  st.io.to_check(fio::fmt("(A,F10.5,A)", {"Wavelength  = ", lambda, " A "}));
  st.io.to_check(fio::fmt("(A,6F8.5)", {"a* b* c* cosA* cosB* cosC*", rabc[0], rabc[1], rabc[2],
                                        rcs[0], rcs[1], rcs[2]}));

  // Resizing keeps the wavelengths already present and gives only new slots the cell's value; the
  // max stops a negative count from turning into a huge size. With nlambda 3, LAMBDA {0.7, 0.8}
  // and a cell wavelength of 1.5, the result is {1.5, 0.8, 1.5}.
  auto& sf = st.scafacts;
  // The cell's wavelength is the first of the data; those of the WAVL
  // blocks read before (a later parameter file) stay the data's own.
  sf.LAMBDA.resize(static_cast<size_t>(std::max(sf.nlambda, 0)), lambda);
  if (!sf.LAMBDA.empty()) sf.LAMBDA[0] = lambda;
  // Tables made for other wavelengths no longer apply, so the mark that they were read is cleared.
  // The comparison is exact and covers the number of wavelengths as well as their values.
  if (!sf.lambda_tab.empty() && sf.LAMBDA != sf.lambda_tab) st.currentstatus.NTABREAD = 0;

  st.io.to_check("s^2 = < HKL PRCP HKL > ");
  st.io.to_check(fio::fmt("(A,6F9.5)", {"PRCP", c.PRCP[0], c.PRCP[1], c.PRCP[2], c.PRCP[3],
                                        c.PRCP[4], c.PRCP[5]}));
}

}  // namespace zerna
