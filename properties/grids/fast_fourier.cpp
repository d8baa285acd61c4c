// Mixed-radix FFT by self-sorting passes (no bit-reversal permutation):
// each pass of radix p reads p sub-sequences and writes their butterflies in
// natural order into the other of two buffers. A dimension is transformed in
// batches of B sequences held side by side (element j of the batch is B
// consecutive values), so every kernel runs a plain loop over contiguous
// real and imaginary arrays. Twiddles and the tables of the general kernel
// come from a plan made once per length and direction.
#include "properties/grids/fast_fourier.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace vzerna {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// One step of the transform. For every pass s*p*m equals the full length: length 12 gives p=4,
// m=3, s=1 and then p=3, m=1, s=4.
struct Pass {
  int p = 0;  // radix
  int m = 0;  // length of the sub-sequences after this pass
  int s = 0;  // stride in batch elements
  std::vector<double> twr, twi;  // w^t for q in [0, m), t in [1, p): index q*(p-1) + t-1
  // Filled for radices above 5 and left empty for the others, whose constants are written into
  // pass_small.
  std::vector<double> gc, gs;    // general kernel: cos(2 pi k/p), sign*sin(2 pi k/p)
};

// The passes stand in the order in which run_batch runs them, and their radices multiply to n. A
// finished plan is handed out as const and shared between callers.
struct Plan {
  int n = 0;
  double sign = -1.0;  // exponent sign: -1 forward
  std::vector<Pass> passes;
};

// Needs n of at least 1, since zero would stay divisible by 4 and the first loop would not end;
// both callers deal with lengths below 2 themselves. Example: 360 gives 4, 2, 3, 3, 5.
std::vector<int> factor_lengths(int n) {
  std::vector<int> f;
  while (n % 4 == 0) {
    f.push_back(4);
    n /= 4;
  }
  // One test is enough, because after the fours are taken out at most a single factor 2 is left.
  if (n % 2 == 0) {
    f.push_back(2);
    n /= 2;
  }
  // Composite values of p find nothing to divide, as their prime factors are already gone. The
  // bound shrinks along with n.
  for (int p = 3; p * p <= n; p += 2)
    while (n % p == 0) {
      f.push_back(p);
      n /= p;
    }
  // What is left above 1 has no divisor up to its square root, so it is prime and becomes the last
  // radix.
  if (n > 1) f.push_back(n);
  return f;
}

std::shared_ptr<const Plan> make_plan(int n, bool inv) {
  auto plan = std::make_shared<Plan>();
  plan->n = n;
  plan->sign = inv ? 1.0 : -1.0;
  // ncur is the length still to be split and s the product of the radices already used, so ncur*s
  // stays equal to n throughout the loop.
  int ncur = n, s = 1;
  for (int p : factor_lengths(n)) {
    Pass ps;
    ps.p = p;
    ps.m = ncur / p;
    ps.s = s;
    ps.twr.resize(static_cast<size_t>(ps.m) * static_cast<size_t>(p - 1));
    ps.twi.resize(ps.twr.size());
    // Row q holds the p-1 factors for outputs 1 to p-1; output 0 needs none. For n=12 and the
    // first radix 4, q=2 and t=3 give k=6, an angle of half a turn and the factor -1, stored at
    // 2*3+2=8, the last of 9 entries.
    for (int q = 0; q < ps.m; ++q)
      for (int t = 1; t < p; ++t) {
        // Reduced angle index keeps the table exact for large lengths.
        const long long k = (static_cast<long long>(q) * t) % ncur;
        const double a = plan->sign * kTwoPi * static_cast<double>(k) / ncur;
        ps.twr[static_cast<size_t>(q * (p - 1) + t - 1)] = std::cos(a);
        ps.twi[static_cast<size_t>(q * (p - 1) + t - 1)] = std::sin(a);
      }
    // This limit must match the choice in run_batch: a radix sent to pass_general without these
    // tables would read from empty vectors.
    if (p > 5) {
      ps.gc.resize(static_cast<size_t>(p));
      ps.gs.resize(static_cast<size_t>(p));
      for (int k = 0; k < p; ++k) {
        const double a = kTwoPi * k / p;
        ps.gc[static_cast<size_t>(k)] = std::cos(a);
        // The direction is already contained in the sine table, which is why pass_general takes no
        // sign.
        ps.gs[static_cast<size_t>(k)] = plan->sign * std::sin(a);
      }
    }
    plan->passes.push_back(std::move(ps));
    ncur /= p;
    s *= p;
  }
  return plan;
}

// Plans are kept per length and direction; they depend on nothing else.
std::shared_ptr<const Plan> plan_for(int n, bool inv) {
  static std::mutex mu;
  static std::map<std::pair<int, bool>, std::shared_ptr<const Plan>> cache;
  // The lock is held while a missing plan is built, so two threads asking for the same length do
  // not build it twice. The returned shared pointer is used after the lock is released, which
  // works because a stored plan is not changed again.
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = cache[{n, inv}];
  if (!slot) slot = make_plan(n, inv);
  return slot;
}

using dptr = double* __restrict;
using cdptr = const double* __restrict;

// The inputs come by value, so an output may be the same variable as an input.
inline void twiddle_store(double xr, double xi, double wr, double wi, double& yr, double& yi) {
  yr = xr * wr - xi * wi;
  yi = xr * wi + xi * wr;
}

// One pass of radix 2, 3, 4 or 5 over the batch (L values per element).
void pass_small(const Pass& ps, int L, cdptr xr, cdptr xi, dptr yr, dptr yi, double sign) {
  // For each q the pass takes one element from each of the p input sub-sequences, forms their
  // short transform and multiplies output t by its twiddle. Input and output must be different
  // buffers, as the restrict pointers promise.
  const int p = ps.p, m = ps.m, s = ps.s;
  // L is s times the batch width, so L/s is exact and the step equals m*L values. For length 12
  // and batch 8 the first pass steps by 3*8=24 values and the second by 1*32=32.
  const size_t in_step = static_cast<size_t>(s) * m * (L / s);  // t -> t+1 on input
  const size_t blk = static_cast<size_t>(L);
  for (int q = 0; q < m; ++q) {
    const size_t ib = static_cast<size_t>(q) * blk;      // input q*s elements
    // The p outputs of one q lie next to each other, though their inputs were far apart. This is
    // what leaves the final result in natural order without a reordering step.
    const size_t ob = static_cast<size_t>(p) * q * blk;  // output p*q*s elements
    const double* w_r = &ps.twr[static_cast<size_t>(q * (p - 1))];
    const double* w_i = &ps.twi[static_cast<size_t>(q * (p - 1))];
    if (p == 2) {
      cdptr a0r = xr + ib;
      cdptr a0i = xi + ib;
      cdptr a1r = xr + ib + in_step;
      cdptr a1i = xi + ib + in_step;
      dptr y0r = yr + ob;
      dptr y0i = yi + ob;
      dptr y1r = yr + ob + blk;
      dptr y1i = yi + ob + blk;
      const double wr = w_r[0], wi = w_i[0];
      for (int k = 0; k < L; ++k) {
        const double sr = a0r[k] + a1r[k], si = a0i[k] + a1i[k];
        const double dr = a0r[k] - a1r[k], di = a0i[k] - a1i[k];
        y0r[k] = sr;
        y0i[k] = si;
        y1r[k] = dr * wr - di * wi;
        y1i[k] = dr * wi + di * wr;
      }
    } else if (p == 4) {
      cdptr a0r = xr + ib;
      cdptr a0i = xi + ib;
      cdptr a1r = xr + ib + in_step;
      cdptr a1i = xi + ib + in_step;
      cdptr a2r = xr + ib + 2 * in_step;
      cdptr a2i = xi + ib + 2 * in_step;
      cdptr a3r = xr + ib + 3 * in_step;
      cdptr a3i = xi + ib + 3 * in_step;
      dptr y0r = yr + ob;
      dptr y0i = yi + ob;
      dptr y1r = yr + ob + blk;
      dptr y1i = yi + ob + blk;
      dptr y2r = yr + ob + 2 * blk;
      dptr y2i = yi + ob + 2 * blk;
      dptr y3r = yr + ob + 3 * blk;
      dptr y3i = yi + ob + 3 * blk;
      const double w1r = w_r[0], w1i = w_i[0], w2r = w_r[1], w2i = w_i[1], w3r = w_r[2], w3i = w_i[2];
      for (int k = 0; k < L; ++k) {
        // Radix 4 needs just sums and differences, since its inner factors are 1, -1, i and -i.
        // Forward with the input 0, 1, 0, 0, r is 1 and outputs 1, 2 and 3 before the twiddles are
        // -i, -1 and i.
        const double pr = a0r[k] + a2r[k], pi_ = a0i[k] + a2i[k];
        const double mr = a0r[k] - a2r[k], mi = a0i[k] - a2i[k];
        const double qr = a1r[k] + a3r[k], qi = a1i[k] + a3i[k];
        const double rr = a1r[k] - a3r[k], ri = a1i[k] - a3i[k];
        // sign * i * r
        const double jr = -sign * ri, ji = sign * rr;
        const double x1r = mr + jr, x1i = mi + ji, x3r = mr - jr, x3i = mi - ji;
        const double x2r = pr - qr, x2i = pi_ - qi;
        y0r[k] = pr + qr;
        y0i[k] = pi_ + qi;
        y1r[k] = x1r * w1r - x1i * w1i;
        y1i[k] = x1r * w1i + x1i * w1r;
        y2r[k] = x2r * w2r - x2i * w2i;
        y2i[k] = x2r * w2i + x2i * w2r;
        y3r[k] = x3r * w3r - x3i * w3i;
        y3i[k] = x3r * w3i + x3i * w3r;
      }
    } else if (p == 3) {
      // The sine of 120 degrees with the sign of the direction. The cosine, -0.5, appears directly
      // in tr and ti.
      const double s3 = sign * 0.86602540378443864676;
      cdptr a0r = xr + ib;
      cdptr a0i = xi + ib;
      cdptr a1r = xr + ib + in_step;
      cdptr a1i = xi + ib + in_step;
      cdptr a2r = xr + ib + 2 * in_step;
      cdptr a2i = xi + ib + 2 * in_step;
      dptr y0r = yr + ob;
      dptr y0i = yi + ob;
      dptr y1r = yr + ob + blk;
      dptr y1i = yi + ob + blk;
      dptr y2r = yr + ob + 2 * blk;
      dptr y2i = yi + ob + 2 * blk;
      const double w1r = w_r[0], w1i = w_i[0], w2r = w_r[1], w2i = w_i[1];
      for (int k = 0; k < L; ++k) {
        const double sr = a1r[k] + a2r[k], si = a1i[k] + a2i[k];
        const double tr = a0r[k] - 0.5 * sr, ti = a0i[k] - 0.5 * si;
        const double ur = s3 * (a1r[k] - a2r[k]), ui = s3 * (a1i[k] - a2i[k]);
        y0r[k] = a0r[k] + sr;
        y0i[k] = a0i[k] + si;
        // Outputs 1 and 2 are t + i*u and t - i*u. Multiplying by i swaps the parts and negates
        // the new real one, hence -ui next to +ur.
        const double x1r = tr - ui, x1i = ti + ur, x2r = tr + ui, x2i = ti - ur;
        y1r[k] = x1r * w1r - x1i * w1i;
        y1i[k] = x1r * w1i + x1i * w1r;
        y2r[k] = x2r * w2r - x2i * w2i;
        y2i[k] = x2r * w2i + x2i * w2r;
      }
    } else {  // p == 5
      // Cosines of 72 and 144 degrees, followed by the sines of the same angles with the sign of
      // the direction.
      const double c1 = 0.30901699437494742410, c2 = -0.80901699437494742410;
      const double s1 = sign * 0.95105651629515357212, s2 = sign * 0.58778525229247312917;
      cdptr a0r = xr + ib;
      cdptr a0i = xi + ib;
      cdptr a1r = xr + ib + in_step;
      cdptr a1i = xi + ib + in_step;
      cdptr a2r = xr + ib + 2 * in_step;
      cdptr a2i = xi + ib + 2 * in_step;
      cdptr a3r = xr + ib + 3 * in_step;
      cdptr a3i = xi + ib + 3 * in_step;
      cdptr a4r = xr + ib + 4 * in_step;
      cdptr a4i = xi + ib + 4 * in_step;
      dptr y0r = yr + ob;
      dptr y0i = yi + ob;
      dptr y1r = yr + ob + blk;
      dptr y1i = yi + ob + blk;
      dptr y2r = yr + ob + 2 * blk;
      dptr y2i = yi + ob + 2 * blk;
      dptr y3r = yr + ob + 3 * blk;
      dptr y3i = yi + ob + 3 * blk;
      dptr y4r = yr + ob + 4 * blk;
      dptr y4i = yi + ob + 4 * blk;
      const double w1r = w_r[0], w1i = w_i[0], w2r = w_r[1], w2i = w_i[1];
      const double w3r = w_r[2], w3i = w_i[2], w4r = w_r[3], w4i = w_i[3];
      for (int k = 0; k < L; ++k) {
        const double p1r = a1r[k] + a4r[k], p1i = a1i[k] + a4i[k];
        const double m1r = a1r[k] - a4r[k], m1i = a1i[k] - a4i[k];
        const double p2r = a2r[k] + a3r[k], p2i = a2i[k] + a3i[k];
        const double m2r = a2r[k] - a3r[k], m2i = a2i[k] - a3i[k];
        y0r[k] = a0r[k] + p1r + p2r;
        y0i[k] = a0i[k] + p1i + p2i;
        const double A1r = a0r[k] + c1 * p1r + c2 * p2r, A1i = a0i[k] + c1 * p1i + c2 * p2i;
        const double B1r = s1 * m1r + s2 * m2r, B1i = s1 * m1i + s2 * m2i;
        // For outputs 2 and 3 the angles double: 144 degrees for the first pair and 288 for the
        // second. The cosine of 288 is c1 again and its sine is -s1, which explains the swapped
        // constants and the minus sign in B2.
        const double A2r = a0r[k] + c2 * p1r + c1 * p2r, A2i = a0i[k] + c2 * p1i + c1 * p2i;
        const double B2r = s2 * m1r - s1 * m2r, B2i = s2 * m1i - s1 * m2i;
        // X_u = A + iB, X_{5-u} = A - iB
        double r, i;
        twiddle_store(A1r - B1i, A1i + B1r, w1r, w1i, r, i);
        y1r[k] = r;
        y1i[k] = i;
        twiddle_store(A2r - B2i, A2i + B2r, w2r, w2i, r, i);
        y2r[k] = r;
        y2i[k] = i;
        twiddle_store(A2r + B2i, A2i - B2r, w3r, w3i, r, i);
        y3r[k] = r;
        y3i[k] = i;
        twiddle_store(A1r + B1i, A1i - B1r, w4r, w4i, r, i);
        y4r[k] = r;
        y4i[k] = i;
      }
    }
  }
}

// One pass of an odd radix p > 5: conjugate pairs summed once, then for each
// output pair a dot product with the cosine and sine tables, chunk by chunk
// so that the pair sums stay in cache.
void pass_general(const Pass& ps, int L, cdptr xr, cdptr xi, dptr yr, dptr yi, std::vector<double>& scratch) {
  // h is the number of pairs t and p-t. It covers all inputs except the first because p is odd
  // here.
  const int p = ps.p, m = ps.m, s = ps.s, h = (p - 1) / 2;
  const size_t in_step = static_cast<size_t>(s) * m * (L / s);
  const size_t blk = static_cast<size_t>(L);
  constexpr int C = 32;
  // Four tables of h rows by C values, then four single rows: for p=7 that is 4*3*32 + 4*32 = 512
  // values. The pointers below are taken after the resize, which may move the storage.
  scratch.resize(static_cast<size_t>(4 * h * C + 4 * C));
  double* spr = scratch.data();
  double* spi = spr + h * C;
  double* smr = spi + h * C;
  double* smi = smr + h * C;
  double* ar = smi + h * C;
  double* ai = ar + C;
  double* br = ai + C;
  double* bi = br + C;
  for (int q = 0; q < m; ++q) {
    const size_t ib = static_cast<size_t>(q) * blk;
    const size_t ob = static_cast<size_t>(p) * q * blk;
    const double* w_r = &ps.twr[static_cast<size_t>(q * (p - 1))];
    const double* w_i = &ps.twi[static_cast<size_t>(q * (p - 1))];
    for (int k0 = 0; k0 < L; k0 += C) {
      // The last chunk may be shorter: L=40 is done as 32 and 8. The rows of the tables stay C
      // apart in either case.
      const int c = std::min(C, L - k0);
      cdptr x0r = xr + ib + k0;
      cdptr x0i = xi + ib + k0;
      double* y0r = yr + ob + k0;
      double* y0i = yi + ob + k0;
      for (int k = 0; k < c; ++k) {
        // Output 0 is the plain sum of all inputs. It starts with the first input and collects the
        // pair sums in the loop that forms them.
        y0r[k] = x0r[k];
        y0i[k] = x0i[k];
      }
      for (int t = 1; t <= h; ++t) {
        cdptr atr = xr + ib + t * in_step + k0;
        cdptr ati = xi + ib + t * in_step + k0;
        cdptr abr = xr + ib + (p - t) * in_step + k0;
        cdptr abi = xi + ib + (p - t) * in_step + k0;
        dptr pr = spr + (t - 1) * C;
        dptr pi_ = spi + (t - 1) * C;
        dptr mr = smr + (t - 1) * C;
        dptr mi = smi + (t - 1) * C;
        for (int k = 0; k < c; ++k) {
          pr[k] = atr[k] + abr[k];
          pi_[k] = ati[k] + abi[k];
          mr[k] = atr[k] - abr[k];
          mi[k] = ati[k] - abi[k];
          y0r[k] += pr[k];
          y0i[k] += pi_[k];
        }
      }
      for (int u = 1; u <= h; ++u) {
        for (int k = 0; k < c; ++k) {
          // Outputs u and p-u share these sums: a is the first input plus the cosine part of the
          // pair sums, b the sine part of the pair differences.
          ar[k] = x0r[k];
          ai[k] = x0i[k];
          br[k] = 0.0;
          bi[k] = 0.0;
        }
        int idx = 0;
        for (int t = 1; t <= h; ++t) {
          // Keeps idx equal to t*u modulo p. Both terms are below p, so a single subtraction is
          // enough: p=7 and u=3 give 3, 6, 2.
          idx += u;
          if (idx >= p) idx -= p;
          const double cv = ps.gc[static_cast<size_t>(idx)], sv = ps.gs[static_cast<size_t>(idx)];
          cdptr pr = spr + (t - 1) * C;
          cdptr pi_ = spi + (t - 1) * C;
          cdptr mr = smr + (t - 1) * C;
          cdptr mi = smi + (t - 1) * C;
          for (int k = 0; k < c; ++k) {
            ar[k] += cv * pr[k];
            ai[k] += cv * pi_[k];
            br[k] += sv * mr[k];
            bi[k] += sv * mi[k];
          }
        }
        // The twiddle rows have no entry for output 0, so output u is at u-1 and its partner p-u
        // at p-u-1.
        const double wur = w_r[u - 1], wui = w_i[u - 1], wvr = w_r[p - u - 1], wvi = w_i[p - u - 1];
        dptr yur = yr + ob + static_cast<size_t>(u) * blk + k0;
        dptr yui = yi + ob + static_cast<size_t>(u) * blk + k0;
        dptr yvr = yr + ob + static_cast<size_t>(p - u) * blk + k0;
        dptr yvi = yi + ob + static_cast<size_t>(p - u) * blk + k0;
        for (int k = 0; k < c; ++k) {
          // The pair is a + i*b and a - i*b, with the direction already in b through the sine
          // table.
          const double xur = ar[k] - bi[k], xui = ai[k] + br[k];
          const double xvr = ar[k] + bi[k], xvi = ai[k] - br[k];
          yur[k] = xur * wur - xui * wui;
          yui[k] = xur * wui + xui * wur;
          yvr[k] = xvr * wvr - xvi * wvi;
          yvi[k] = xvr * wvi + xvi * wvr;
        }
      }
    }
  }
}

// Transforms a batch of B sequences (element j at [j*B, j*B+B) of xr/xi);
// returns true when the result is in y, false when in x.
bool run_batch(const Plan& plan, int B, double* xr, double* xi, double* yr, double* yi, std::vector<double>& scratch) {
  bool in_y = false;
  // Each pass reads the buffer the previous one wrote and overwrites the other, so the input in x
  // does not survive two passes. An even number of passes ends in x: length 12, with radices 4 and
  // 3, does so.
  for (const Pass& ps : plan.passes) {
    // Groups already transformed are treated as a wider batch, so the kernels see one contiguous
    // run of L values however far the transform has come.
    const int L = ps.s * B;
    double* sr = in_y ? yr : xr;
    double* si = in_y ? yi : xi;
    double* dr = in_y ? xr : yr;
    double* di = in_y ? xi : yi;
    if (ps.p <= 5)
      pass_small(ps, L, sr, si, dr, di, plan.sign);
    else
      pass_general(ps, L, sr, si, dr, di, scratch);
    in_y = !in_y;
  }
  return in_y;
}

// One dimension of extent n, stride S (product of the extents before it)
// over `count` outer blocks.
void transform_dimension(cplx* data, int n, size_t S, size_t count, bool inv, double scale) {
  // A transform of length 1 changes nothing, but the scale still has to be applied here: fftn
  // hands it to the first dimension alone, and that may be the one of extent 1.
  if (n < 2) {
    if (scale != 1.0)
      for (size_t i = 0, N = S * static_cast<size_t>(n) * count; i < N; ++i) data[i] *= scale;
    return;
  }
  const std::shared_ptr<const Plan> plan = plan_for(n, inv);
  // Batch width: columns side by side; the first dimension gathers whole
  // sequences, the others take runs of neighbouring columns.
  const int B = S == 1 ? 8 : static_cast<int>(std::min<size_t>(S, 16));
  const size_t nb = static_cast<size_t>(n) * static_cast<size_t>(B);
  // Sized for the widest batch, as real and imaginary parts of two buffers. Narrower batches use
  // the front of each part.
  std::vector<double> buf(4 * nb), scratch;
  double* xr = buf.data();
  double* xi = xr + nb;
  double* yr = xi + nb;
  double* yi = yr + nb;
  const size_t N = static_cast<size_t>(n);
  if (S == 1) {
    for (size_t k0 = 0; k0 < count; k0 += static_cast<size_t>(B)) {
      const int b = static_cast<int>(std::min<size_t>(static_cast<size_t>(B), count - k0));
      for (int bb = 0; bb < B; ++bb) {
        // A last batch with fewer than B sequences is filled up by repeating its final one, so
        // that the width stays B. With count=10 the second batch holds sequences 8 and 9, and
        // columns 2 to 7 repeat sequence 9. The copies are dropped when the results are stored.
        const cplx* line = data + (k0 + static_cast<size_t>(std::min(bb, b - 1))) * N;
        for (size_t j = 0; j < N; ++j) {
          xr[j * B + bb] = line[j].real() * scale;
          xi[j * B + bb] = line[j].imag() * scale;
        }
      }
      const bool in_y = run_batch(*plan, B, xr, xi, yr, yi, scratch);
      const double* rr = in_y ? yr : xr;
      const double* ri = in_y ? yi : xi;
      for (int bb = 0; bb < b; ++bb) {
        cplx* line = data + (k0 + static_cast<size_t>(bb)) * N;
        for (size_t j = 0; j < N; ++j) line[j] = cplx(rr[j * B + bb], ri[j * B + bb]);
      }
    }
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    cplx* base = data + k * S * N;
    for (size_t i0 = 0; i0 < S; i0 += static_cast<size_t>(B)) {
      // Here a short last run narrows the batch instead of being filled up: S=20 is done as 16 and
      // 4. The plan serves any width, since run_batch multiplies the width in itself.
      const int b = static_cast<int>(std::min<size_t>(static_cast<size_t>(B), S - i0));
      const int Bu = b;  // batch width of this block
      for (size_t j = 0; j < N; ++j) {
        // Neighbouring columns are adjacent in memory and successive elements of one column are S
        // apart. Results go back to the same places, which no other batch of this dimension reads.
        const cplx* src = base + i0 + j * S;
        double* dr = xr + j * static_cast<size_t>(Bu);
        double* di = xi + j * static_cast<size_t>(Bu);
        for (int bb = 0; bb < Bu; ++bb) {
          dr[bb] = src[bb].real() * scale;
          di[bb] = src[bb].imag() * scale;
        }
      }
      const bool in_y = run_batch(*plan, Bu, xr, xi, yr, yi, scratch);
      const double* rr = in_y ? yr : xr;
      const double* ri = in_y ? yi : xi;
      for (size_t j = 0; j < N; ++j) {
        cplx* dst = base + i0 + j * S;
        const double* sr = rr + j * static_cast<size_t>(Bu);
        const double* si = ri + j * static_cast<size_t>(Bu);
        for (int bb = 0; bb < Bu; ++bb) dst[bb] = cplx(sr[bb], si[bb]);
      }
    }
  }
}

}  // namespace

// Lengths below 2 have no pass, and factor_lengths must not be called with zero.
std::vector<int> fft_factors(int n) { return n < 2 ? std::vector<int>{} : factor_lengths(n); }

void fftn(cplx* data, const std::vector<int>& form, const std::vector<int>* dim, bool inv) {
  const int nd = static_cast<int>(form.size());
  std::vector<int> dims;
  if (dim && !dim->empty()) {
    // Surplus entries are dropped by their position in the list. The values themselves are used
    // unchecked as 1-based indices into form, so each must lie between 1 and nd.
    for (int k = 0; k < std::min<int>(static_cast<int>(dim->size()), nd); ++k) dims.push_back((*dim)[static_cast<size_t>(k)]);
  } else {
    for (int d = 1; d <= nd; ++d) dims.push_back(d);
  }
  size_t total = 1;
  for (int e : form) total *= static_cast<size_t>(e);
  double P = 1.0;
  // A dimension named twice counts twice, matching the two transforms it gets. For extents 4 and 9
  // the product is 36 and the scale 1/6.
  for (int d : dims) P *= form[static_cast<size_t>(d - 1)];
  const double scale = std::sqrt(1.0 / P);
  // Leaves before the loop, where an extent of zero would become a divisor. The scale computed
  // from it is then not used.
  if (total == 0) return;
  bool scaled = false;
  for (int d : dims) {
    size_t S = 1;
    for (int e = 0; e < d - 1; ++e) S *= static_cast<size_t>(form[static_cast<size_t>(e)]);
    const int n = form[static_cast<size_t>(d - 1)];
    // S counts the values before this dimension and count the blocks after it. For extents 4, 6, 5
    // and d=2, S is 4 and count is 120/(4*6) = 5.
    const size_t count = total / (S * static_cast<size_t>(n));
    // The transform is linear, so the whole scale can go into the first dimension; the later ones
    // get 1 and do not scale again.
    transform_dimension(data, n, S, count, inv, scaled ? 1.0 : scale);
    scaled = true;
  }
}

std::vector<cplx> fft3d(const std::vector<cplx>& vector, const std::array<int, 3>& n, const std::vector<int>* dim,
                        bool inv) {
  // The copy keeps the caller's array unchanged. It must hold at least n[0]*n[1]*n[2] values,
  // because fftn sees just a pointer and takes the size from the extents.
  std::vector<cplx> r(vector);
  fftn(r.data(), {n[0], n[1], n[2]}, dim, inv);
  return r;
}

std::vector<cplx> fft2d(const std::vector<std::complex<float>>& vector, const std::array<int, 2>& n,
                        const std::vector<int>* dim, bool inv) {
  // The values are widened before the transform, so all the arithmetic runs in double precision.
  std::vector<cplx> r(vector.begin(), vector.end());
  fftn(r.data(), {n[0], n[1]}, dim, inv);
  return r;
}

}  // namespace vzerna
