// Direct Fourier synthesis: the map value at any point as the sum over the
// working reflection list, rho(x) = (1/V) sum Re(F(h) exp(-2 pi i h.x)).
//
// A grid row is summed without one exponential per point and reflection:
// along the fastest grid axis the phase factor of each reflection advances
// by a fixed rotation, so each point costs one complex product per
// reflection over contiguous arrays, reflections taken in cache-sized
// chunks. Each row starts from exact factors (separable tables per index),
// so rounding never accumulates over more than one row. Rows are shared
// among threads; every point's sum runs in the same order whatever the
// thread count.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/run_threads.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/grids/fourier_maps.h"
#include "properties/grids/grids.h"
#include "properties/model/cell.h"
#include "properties/model/contrib.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

constexpr double kTwoPi = 6.283185307179586;

void charj1_common(VZernaState& st, const std::string& word, const char* done_line) {
  chk_free(st, {"start charj1four", word});
  prepar_sym(st, word);
  const Molecule& m = st.params.dens_molecul;
  SymmModule& sm = st.symmmodule;
  const int capacity = sm.keep.nsym * m.natm;
  prepargrid(st);
  AtomContribModule& ac = st.atom_contrib;
  const CalcFrame frame{st.planmodule.vecpl, st.planmodule.tvx};
  symopatome2(st, sm.keep, m, ac.contrib_dens, ac.natdens, "CONTRIB", sm.kwdsym, capacity, m.maskatom, frame);
  chk_free(st, {done_line});
  chk(st, "done charj1four");
}

// exp(i n a) for n = n1..n2.
void phase_table(std::vector<std::complex<double>>& t, int n1, int n2, double a) {
  t.resize(static_cast<size_t>(n2 - n1 + 1));
  for (int n = n1; n <= n2; ++n) t[static_cast<size_t>(n - n1)] = std::polar(1.0, n * a);
}

}  // namespace

void charj1four(VZernaState& st, const std::string& word) { charj1_common(st, word, " grid for four prepared "); }
void charj1fft(VZernaState& st, const std::string& word) { charj1_common(st, word, " grid for FFT  prepared "); }

void tf_prepare(VZernaState& st) {
  TfModule& tf = st.tf_module;
  const DataModule& d = st.datamodule;
  tf.h1 = tf.h2 = tf.k1 = tf.k2 = tf.l1 = tf.l2 = 0;
  // Over the whole list as allocated: unused entries are 0 0 0.
  for (const Observation& o : d.observ) {
    tf.h1 = std::min(tf.h1, o.hkl[0]);
    tf.h2 = std::max(tf.h2, o.hkl[0]);
    tf.k1 = std::min(tf.k1, o.hkl[1]);
    tf.k2 = std::max(tf.k2, o.hkl[1]);
    tf.l1 = std::min(tf.l1, o.hkl[2]);
    tf.l2 = std::max(tf.l2, o.hkl[2]);
  }
  tf.vhx.assign(static_cast<size_t>(tf.h2 - tf.h1 + 1), 0.0);
  tf.vky.assign(static_cast<size_t>(tf.k2 - tf.k1 + 1), 0.0);
  tf.vlz.assign(static_cast<size_t>(tf.l2 - tf.l1 + 1), 0.0);
  const Molecule& m = st.params.dens_molecul;
  tf.volume = get_cell_volume(st, m.cell_abc, m.cell_abg);
  const size_t n = std::min(d.fhkl.size(), static_cast<size_t>(std::max(d.noall_hemisph, 0)));
  tf.h.resize(n);
  tf.k.resize(n);
  tf.l.resize(n);
  tf.fr.resize(n);
  tf.fi.resize(n);
  for (size_t j = 0; j < n; ++j) {
    tf.h[j] = d.observ[j].hkl[0] - tf.h1;
    tf.k[j] = d.observ[j].hkl[1] - tf.k1;
    tf.l[j] = d.observ[j].hkl[2] - tf.l1;
    tf.fr[j] = static_cast<double>(d.fhkl[j].real());
    tf.fi[j] = static_cast<double>(d.fhkl[j].imag());
  }
}

double fourier_transform(VZernaState& st, const Vec3& drxyz) {
  TfModule& tf = st.tf_module;
  const PlanModule& pm = st.planmodule;
  Vec3 x{};
  for (int i = 0; i < 3; ++i) x[i] = pm.tvx[i] + drxyz[0] * pm.vox[i] + drxyz[1] * pm.voy[i] + drxyz[2] * pm.voz[i];
  phase_table(tf.vhx, tf.h1, tf.h2, 0.0 - kTwoPi * x[0]);
  phase_table(tf.vky, tf.k1, tf.k2, 0.0 - kTwoPi * x[1]);
  phase_table(tf.vlz, tf.l1, tf.l2, 0.0 - kTwoPi * x[2]);
  double sum = 0.0;
  const size_t n = tf.h.size();
  for (size_t j = 0; j < n; ++j) {
    const std::complex<double> e = tf.vhx[static_cast<size_t>(tf.h[j])] * tf.vky[static_cast<size_t>(tf.k[j])] *
                                   tf.vlz[static_cast<size_t>(tf.l[j])];
    sum += tf.fr[j] * e.real() - tf.fi[j] * e.imag();
  }
  return sum / tf.volume;
}

namespace {

// One row of points x(iy) = x0 + iy e, iy = 0..n-1: out[iy] = sum_j Re(F_j
// exp(-2 pi i h_j.x(iy))) / V.
void sum_row(const TfModule& tf, const Vec3& x0, const Vec3& e, int n, double* out, std::vector<double>& work) {
  constexpr size_t C = 512;
  const size_t nref = tf.h.size();
  work.resize(4 * C);
  double* __restrict tr = work.data();
  double* __restrict ti = tr + C;
  double* __restrict br = ti + C;
  double* __restrict bi = br + C;
  std::vector<std::complex<double>> vh, vk, vl, sh, sk, sl;
  phase_table(vh, tf.h1, tf.h2, -kTwoPi * x0[0]);
  phase_table(vk, tf.k1, tf.k2, -kTwoPi * x0[1]);
  phase_table(vl, tf.l1, tf.l2, -kTwoPi * x0[2]);
  phase_table(sh, tf.h1, tf.h2, -kTwoPi * e[0]);
  phase_table(sk, tf.k1, tf.k2, -kTwoPi * e[1]);
  phase_table(sl, tf.l1, tf.l2, -kTwoPi * e[2]);
  std::fill(out, out + n, 0.0);
  for (size_t j0 = 0; j0 < nref; j0 += C) {
    const size_t c = std::min(C, nref - j0);
    for (size_t q = 0; q < c; ++q) {
      const size_t j = j0 + q;
      const std::complex<double> f(tf.fr[j], tf.fi[j]);
      const std::complex<double> t = f * vh[static_cast<size_t>(tf.h[j])] * vk[static_cast<size_t>(tf.k[j])] * vl[static_cast<size_t>(tf.l[j])];
      const std::complex<double> b = sh[static_cast<size_t>(tf.h[j])] * sk[static_cast<size_t>(tf.k[j])] * sl[static_cast<size_t>(tf.l[j])];
      tr[q] = t.real();
      ti[q] = t.imag();
      br[q] = b.real();
      bi[q] = b.imag();
    }
    for (int iy = 0; iy < n; ++iy) {
      double s = 0.0;
      for (size_t q = 0; q < c; ++q) {
        s += tr[q];
        const double r = tr[q] * br[q] - ti[q] * bi[q];
        const double i = tr[q] * bi[q] + ti[q] * br[q];
        tr[q] = r;
        ti[q] = i;
      }
      out[iy] += s;
    }
  }
  const double inv = 1.0 / tf.volume;
  for (int iy = 0; iy < n; ++iy) out[iy] *= inv;
}

}  // namespace

void charj2four(VZernaState& st) {
  GridModule& g = st.gridmodule;
  DataModule& d = st.datamodule;
  chk(st, fio::fmt("(2A)", {"Start Fourier Transform. date&time ", zlib::printdatim()}));
  std::fill(g.gridvalue.begin(), g.gridvalue.end(), 0.0);
  double u0 = 0.0, v0 = 0.0;
  matricedimopt(st, u0, v0);
  lst_free(st, {"Fourier synthesis over ", d.noall_merged, "  independant reflections"});
  lst_free(st, {d.noall_hemisph, " reflections in hemisphere l>= 0 "});
  lst_free(st, {" RHO = SUM hkl (Fo-Fc) exp(iPHI) exp[-2iPi*(hx+ky+lz)]/V"});
  hkldiffobscal(st);
  tf_prepare(st);
  const TfModule& tf = st.tf_module;
  const PlanModule& pm = st.planmodule;
  const Mat3& M = st.atoplan.matrpass;
  // Fractional position of grid point (ix, iy, iz): f0 + ix ex + iy ey + iz ez.
  auto frac_of = [&](double u, double v, double w) {
    Vec3 dr{};
    for (int i = 0; i < 3; ++i) dr[i] = M[i][0] * u + M[i][1] * v + M[i][2] * w;
    Vec3 x{};
    for (int i = 0; i < 3; ++i) x[i] = dr[0] * pm.vox[i] + dr[1] * pm.voy[i] + dr[2] * pm.voz[i];
    return x;
  };
  const Vec3 ey = frac_of(0.0, g.duy, 0.0);
  const int nx = g.nnx, ny = g.nny, nz = g.nnz;
  // The sum's own count, else the run's thread limit.
  const unsigned hw = static_cast<unsigned>(tf.threads > 0 ? tf.threads : run_threads(st));
  for (int iz = 1; iz <= nz; ++iz) {
    const double w = g.uuvvww[2] + (iz - 1) * g.duz;
    loopnnz(st, iz);
    auto rows = [&](int first, int step) {
      std::vector<double> work, out(static_cast<size_t>(ny));
      for (int ix = first; ix < nx; ix += step) {
        const double u = u0 + ix * g.dux;
        Vec3 x0 = frac_of(u, v0, w);
        for (int i = 0; i < 3; ++i) x0[i] += pm.tvx[i];
        sum_row(tf, x0, ey, ny, out.data(), work);
        for (int iy = 0; iy < ny; ++iy)
          g.gridvalue[static_cast<size_t>(ix) + static_cast<size_t>(nx) * (static_cast<size_t>(iy) + static_cast<size_t>(ny) * static_cast<size_t>(iz - 1))] =
              out[static_cast<size_t>(iy)];
      }
    };
    const unsigned nthreads = std::min<unsigned>(hw, static_cast<unsigned>(std::max(nx, 1)));
    if (nthreads <= 1 || static_cast<double>(nx) * ny * static_cast<double>(tf.h.size()) < 2e6) {
      rows(0, 1);
    } else {
      zlib::ThreadTeam team(static_cast<int>(nthreads));
      zlib::run_tasks(&team, static_cast<int>(nthreads), [&](int t, int) { rows(t, static_cast<int>(nthreads)); });
    }
    findmaxmin(st, nx, ny, g.gridvalue.data() + static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(iz - 1), iz,
               g.dux, g.duy);
  }
  g.grmax = -DBL_MAX;
  g.grmin = DBL_MAX;
  for (double v : g.gridvalue) {
    g.grmax = std::max(g.grmax, v);
    g.grmin = std::min(g.grmin, v);
  }
  lst(st, fio::fmt("(/A,2F12.5)", {" min & max  of grid", g.grmin, g.grmax}));
  statistic_3(st, g.gridvalue, nx, ny, nz, static_cast<long long>(nx) * ny * nz, stream_of(st, Stream::listing),
              g.whole_cell);
  std::vector<std::complex<float>>().swap(d.fhkl);
  chk(st, fio::fmt("(2A)", {"Done Fourier Transform. date&time ", zlib::printdatim()}));
}

}  // namespace vzerna
