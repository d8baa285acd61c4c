// FFT Fourier synthesis over the whole cell: the coefficients placed on a
// complex grid at their indices (with their Friedel mates), one transform,
// the real part scaled by 1/V.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unistd.h>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/grids/fast_fourier.h"
#include "properties/grids/fourier_maps.h"
#include "properties/grids/grids.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

void charj2fft(VZernaState& st) {
  GridModule& g = st.gridmodule;
  XpModule& xp = st.xpmodule;
  DataModule& d = st.datamodule;
  const Molecule& mol = st.params.dens_molecul;
  chk(st, fio::fmt("(2A)", {"Start Fast Fourier Transform. date&time ", zlib::printdatim()}));
  con_free(st, {"FFT(HKL) -> 3D GRID on WHOLE UNIT CELL ", "  [0,1-1/nx]*[0,1-1/ny]x*0,1-1/nz] "});
  hkldiffobscal(st);
  std::array<int, 3> lo{0, 0, 0}, hi{0, 0, 0};
  for (const Observation& o : d.observ)
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], o.hkl[c]);
      hi[c] = std::max(hi[c], o.hkl[c]);
    }
  con_free(st, {"reflections have been extended to hemisphere "});
  con(st, fio::fmt("(A,3I4,4X,A,3I4)", {" HKLmin:", lo[0], lo[1], lo[2], " HKLmax:", hi[0], hi[1], hi[2]}));
  std::array<int, 3> hm{};
  for (int c = 0; c < 3; ++c) hm[c] = std::max(std::abs(lo[c]), std::abs(hi[c]));
  const Vec3& abc = mol.cell_abc;
  con(st, fio::fmt("(A,F6.2)", {" resolution (Angstrom) of data set:",
                                (abc[0] / std::max(1, hm[0]) + abc[1] / std::max(1, hm[1]) + abc[2] / std::max(1, hm[2])) / 3.0}));
  std::vector<int> nans;
  // The largest N whose grid edges stay whole numbers and whose two arrays
  // (the map and the complex work grid) can be addressed at all; a grid
  // under that but beyond the memory is the allocation's refusal below.
  const int hmax = std::max({hm[0], hm[1], hm[2], 1});
  const double edge_cap = (std::numeric_limits<int>::max() - 2.0) / (2.0 * hmax);
  double bytes = static_cast<double>(std::vector<cplx>().max_size()) * sizeof(cplx);
  // Nor beyond the machine's memory: an allocation that large is not
  // refused everywhere, some allocators end the run instead.
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) bytes = std::min(bytes, static_cast<double>(pages) * static_cast<double>(page));
  const double points_cap = bytes / (sizeof(double) + sizeof(cplx));
  auto points = [&](int N) {
    double p = 1.0;
    for (int c = 0; c < 3; ++c) p *= 2.0 * N * hm[c] + 2.0;
    return p;
  };
  int nmax = 1;
  for (int top = static_cast<int>(edge_cap); nmax < top;) {
    const int mid = nmax + (top - nmax + 1) / 2;
    if (points(mid) <= points_cap)
      nmax = mid;
    else
      top = mid - 1;
  }
  const Bounds<int> bounds{{{1, nmax}}, "MNX"};
  // The echo (and the recorded answer) holds any count accepted: two
  // columns as long as no accepted count needs more.
  const int width = std::max(2, static_cast<int>(fio::fmt("(I0)", {nmax}).size()));
  askanswer_int(st, 1, nans, fio::fmt("(A,I0,A)", {"(I", width, ")"}), {3},
                " Number of grid intervals per resolution unit? [3]", "  N = ", &bounds);
  const int N = nans[0];
  const int nx = 2 * N * hm[0] + 2, ny = 2 * N * hm[1] + 2, nz = 2 * N * hm[2] + 2;
  g.nnx = nx;
  g.nny = ny;
  g.nnz = nz;
  const std::array<int, 3> n{nx, ny, nz};
  for (int c = 0; c < 3; ++c) xp.duxyz[c] = abc[c] / n[c];
  con_free(st, {"Number of grid points  :", nx, ny, nz});
  con(st, fio::fmt("(A,3F9.3)", {" Grid Step (A) :", xp.duxyz[0], xp.duxyz[1], xp.duxyz[2]}));
  con_free(st, {"now computing Fast Fourier Transform ... "});
  const size_t total = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
  try {
    std::vector<double>().swap(g.gridvalue);
    g.gridvalue.assign(total, 0.0);
  } catch (const std::bad_alloc&) {
    errorw(st, 0, "cannot allocate 3D grid before FFT ", "under unix, try command:  'ulimit -s unlimited' ");
  }
  // The whole cell: n intervals per edge, points 0 to n - 1, the box from
  // the origin to edge (n - 1)/n, for every writer that follows.
  for (int c = 0; c < 3; ++c) {
    xp.nbgridabc[c] = n[c];
    xp.origrid[c] = 0;
    xp.iendgrid[c] = n[c] - 1;
    xp.begrid[c] = 0.0;
    g.uuvvww[c] = 0.0;
    g.uuvvww[3 + c] = xp.duxyz[c] * (n[c] - 1);
  }
  g.whole_cell = true;
  g.dux = xp.duxyz[0];
  g.duy = xp.duxyz[1];
  g.duz = xp.duxyz[2];
  std::vector<cplx> work;
  try {
    work.assign(total, cplx(0.0, 0.0));
  } catch (const std::bad_alloc&) {
    errorw(st, 0, "Cannot allocate extended reflections file before FFT",
           "under unix, try command:  'ulimit -s unlimited' ");
  }
  auto at = [&](int h, int k, int l) -> cplx& {
    const size_t i = static_cast<size_t>(nposneg_inv(h, nx) - 1), j = static_cast<size_t>(nposneg_inv(k, ny) - 1),
                 m = static_cast<size_t>(nposneg_inv(l, nz) - 1);
    return work[i + static_cast<size_t>(nx) * (j + static_cast<size_t>(ny) * m)];
  };
  // Each entry adds Re(F exp(-2 pi i h.x)), as in the direct summation: half
  // at h and half of its conjugate at -h. Entries that share an index (the
  // two members of a Friedel pair, folded into one half) add up.
  const bool mates = !(!mol.centro && mol.cell_triclinic && !d.friedelmerged);
  for (int j = 0; j < d.noall_hemisph; ++j) {
    const auto& h = d.observ[static_cast<size_t>(j)].hkl;
    const cplx F(static_cast<double>(d.fhkl[static_cast<size_t>(j)].real()), static_cast<double>(d.fhkl[static_cast<size_t>(j)].imag()));
    if (h[0] == 0 && h[1] == 0 && h[2] == 0) {
      at(0, 0, 0) += F.real();
    } else if (mates) {
      at(h[0], h[1], h[2]) += F / 2.0;
      at(-h[0], -h[1], -h[2]) += std::conj(F) / 2.0;
    } else {
      at(h[0], h[1], h[2]) += F;
    }
  }
  fftn(work.data(), {nx, ny, nz});
  for (size_t i = 0; i < total; ++i) g.gridvalue[i] = work[i].real();
  std::vector<cplx>().swap(work);
  const double V = get_cell_volume(st, mol.cell_abc, mol.cell_abg);
  chk(st, fio::fmt("(A,F12.4)", {"FFT: volume of unit cell: (A)", V}));
  const double f = std::sqrt(static_cast<double>(total)) / V;
  for (double& v : g.gridvalue) v *= f;
  statistic_3(st, g.gridvalue, nx, ny, nz, static_cast<long long>(total), stream_of(st, Stream::listing), g.whole_cell);
  std::vector<std::complex<float>>().swap(d.fhkl);
  chk(st, fio::fmt("(2A)", {"Done Fast  Fourier Transform. date&time ", zlib::printdatim()}));
}

}  // namespace vzerna
