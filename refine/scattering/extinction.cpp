// Becker-Coppens extinction of one reflection and its settings.
#include "scattering/extinction.h"

#include <cstdlib>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "reflections/reflections.h"
#include "scattering/scat_util.h"
#include "state/zerna_state.h"

namespace zerna {

const char* const kExtinLabels[7] = {"EXTI G11", "EXTI G22", "EXTI G33", "EXTI G12",
                                     "EXTI G13", "EXTI G23", "EXTINC R"};

namespace {

struct Coefs {
  float A, B, C;
};

// Where B < 0 (the primary Gaussian set below 2theta = 37 deg) the fit has a
// pole at x = -1/B, where y falls to 0, and means nothing beyond it: there
// the reflection is taken as wholly extinguished (y = 0, no slope) instead
// of the NaN that stopped the least squares.
bool beyond_pole(const Coefs& k, float x) { return 1.0f + k.B * x < 1.0e-6f; }
float y_of(const Coefs& k, float x) { return beyond_pole(k, x) ? 0.0f : yy(k.A, k.B, k.C, x); }
float z_of(const Coefs& k, float x) { return beyond_pole(k, x) ? 0.0f : zz(k.A, k.B, k.C, x); }

// Order of the tensor components Z11 Z22 Z33 Z12 Z13 Z23.
constexpr int kI[6] = {0, 1, 2, 0, 0, 1};
constexpr int kJ[6] = {0, 1, 2, 1, 2, 2};
constexpr float kW[6] = {1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f};

// x0 of the path-length reduction: 1e-4 V^2 over the square of F's unit
// as a length in 1e-12 cm, so that one parameter means one crystal for
// both radiations: X-ray F counts electrons, r_e = 0.28179e-12 cm
// (1/r_e^2 = 12.593); neutron F counts fm, 0.1e-12 cm.
float extin_x0(const ZernaState& st) {
  const float V = st.cellmodule.VOLUME;
  float x0 = V * V * 0.0001f;
  x0 *= st.options.NEUTRON == 0 ? 12.593f : 100.0f;
  return x0;
}

}  // namespace

int extin_code(const ZernaState& st) { return st.neighbours.extinmodule.CODE; }

void extin_settings(ZernaState& st) {
  ExtinModule& ex = st.extinmodule;
  Params& p = st.params;
  ex.X0 = extin_x0(st);
  const int m = extin_code(st);
  ex.MABS = std::abs(m);
  if (ex.MABS > 1) p.EXTTYPE = ex.MABS - 1;
  ex.NEXT = p.EXTTYPE == 3 ? 2 : 1;
  if (ex.MABS > 1) ex.NEXT = 6;
  if (ex.MABS == 4) ex.NEXT = 7;

  if (m < 0) {
    float& p1 = p.EXTINC[0];
    const int i = static_cast<int>(p1);
    // A zero integer part would give an infinite parameter: keep p1 then.
    if ((p.EXTFORM == 1 || m == -3) && i != 0) p1 = 1.0f / static_cast<float>(i);
    p1 = p1 * p1;
    p.EXTINC[1] = p1;
    p.EXTINC[2] = p1;
    p.EXTINC[3] = p1 * st.cellmodule.COSABG[2];
    p.EXTINC[4] = p1 * st.cellmodule.COSABG[1];
    p.EXTINC[5] = p1 * st.cellmodule.COSABG[0];
  }

  st.io.to_check("");
  st.io.to_check(std::string(70, '*'));
  st.io.to_check(" Extinction Parameters-");
  const std::string ind(6, ' ');
  if (ex.MABS == 0) {
    st.io.to_check("    No Extinction Correction");
    return;
  }
  if (ex.MABS == 1) {
    if (p.EXTTYPE == 1) st.io.to_check(ind + "Type 1 Extinction - Isotropic");
    if (p.EXTTYPE == 2) st.io.to_check(ind + "Type 2 Extinction - Isotropic");
    if (p.EXTTYPE == 3) st.io.to_check(ind + "General Case - Extinction Types 1 and 2 - Isotropic");
  } else if (ex.MABS == 2) {
    st.io.to_check(ind + "Anisotropic Extinction Type 1");
  } else if (ex.MABS == 3) {
    st.io.to_check(ind + "Anisotropic Extinction Type 2");
  } else if (ex.MABS == 4) {
    st.io.to_check(ind + "Anisotropic Extinction - General Case");
  }
  if (p.EXTDIST == 1) st.io.to_check(ind + "Gaussian Distribution");
  if (p.EXTDIST == 2) st.io.to_check(ind + "Lorentzian Distribution");
  if (ex.MABS == 2 || ex.MABS == 4) {
    if (p.EXTFORM == 0) st.io.to_check(ind + "Anisotropy of Mosaic Spread according to Coppens and Hamilton");
    if (p.EXTFORM == 1) st.io.to_check(ind + "Anisotropy of Mosaic Spread according to Nelmes  and Thornley");
  }
}

void ext_philip(const ZernaState& st, float s, float k, int obsflag, float& Tbar, const float* dirs,
                float& y, float& D1, float* dext, float& Fc, float& G, int iwavl) {
  if (Fc <= 0.0f) return;
  const Params& par = st.params;
  const float* pp = par.EXTINC.data();
  const int m = std::abs(extin_code(st));
  const int t = m > 1 ? m - 1 : par.EXTTYPE;
  const bool lorentz = par.EXTDIST == 2;
  const bool nt = par.EXTFORM == 1;
  // A reflection of a WAVL block was measured at that block's wavelength.
  const float lam = reflection_wavelength(st, iwavl);
  const float x0 = extin_x0(st);

  // Geometry.
  float sint = lam * s;
  if (sint < 1.0e-8f) sint = 1.0e-8f;
  const float cost = std::sqrt(1.0f - sint * sint);
  const float sin2t = 2.0f * sint * cost;
  const float c = 1.0f - 2.0f * sint * sint;

  if (Tbar <= 0.0f) Tbar = 0.02f;
  const float Tp = Tbar * lam * lam * lam / x0;
  Tbar = Tp;
  const float cII = 0.00015f * lam * lam * lam * lam / x0;
  const float Fprime = obsflag == 2 ? Fc : Fc * Fc;
  const float P = Fprime / (k * k);

  // Effective anisotropic parameter.
  float S = 0.0f, ge = 0.0f;
  bool ge_root = true;  // ge = sqrt(S), else 1/sqrt(S)
  const float* u = dirs;
  if (m >= 2) {
    u = m == 3 ? dirs + 3 : dirs;
    for (int e = 0; e < 6; ++e) S += kW[e] * u[kI[e]] * u[kJ[e]] * pp[e];
    ge_root = !(m == 3 || nt);
    ge = ge_root ? std::sqrt(S) : 1.0f / std::sqrt(S);
  }

  const Coefs setII{0.20f + 0.45f * c, 0.22f - 0.12f * (0.5f - c) * (0.5f - c), 2.0f};
  Coefs prim;
  if (t == 2) {
    prim = setII;
  } else if (!lorentz) {
    prim = Coefs{0.58f + 0.48f * c + 0.24f * c * c, 0.02f - 0.025f * c, 2.12f};
  } else {
    const float BL = c >= 0.0f ? 0.15f - 0.2f * (0.75f - c) * (0.75f - c) : -0.45f * c;
    prim = Coefs{0.025f + 0.285f * c, BL, 2.0f};
  }

  float mu = 0.0f, r = 0.0f, dmu = 0.0f, Phi = 0.0f;
  if (t == 2) {
    const float p = m >= 2 ? ge : pp[0];
    mu = p;
    r = p;
    dmu = 1.0f;
  } else if (t == 1) {
    const float p = m >= 2 ? ge : pp[0];
    mu = p / sin2t;
    r = 0.0f;
    dmu = 0.0f;
    Phi = 1.0f / sin2t;
  } else {
    const float g = m >= 2 ? ge : pp[0];
    r = m >= 2 ? pp[6] : pp[1];
    const float q = r * sin2t / g;
    float rs;
    if (r == 0.0f) {
      // No domain-size term: r* = 0, with the limit 1 of dr*/dr.
      rs = 0.0f;
      dmu = 1.0f;
      Phi = 0.0f;
    } else if (!lorentz) {
      rs = r / std::sqrt(1.0f + q * q);
      const float a = rs / r, b = rs / g;
      dmu = a * a * a;
      Phi = sin2t * sin2t * b * b * b;
    } else {
      rs = r / (1.0f + q);
      const float a = rs / r, b = rs / g;
      dmu = a * a;
      Phi = sin2t * b * b;
    }
    mu = rs;
  }

  const bool gen = t == 3;
  const float xI = mu * Tp * P;
  const float xII = gen ? cII * r * r * P : 0.0f;
  const float yII = y_of(setII, xII);
  const float zII = gen ? z_of(setII, xII) : 0.0f;
  const float xP = xI * yII;
  const float yP = y_of(prim, xP);
  const float zP = z_of(prim, xP);

  float D2, D3;
  if (st.options.NEUTRON != 0) {
    y = yP * yII;
    D1 = y * (1.0f + zII * xII) * (1.0f + zP * xP);
    D2 = zP * yII * y;
    D3 = y * (2.0f * cII * r * zII + zP * yII * (dmu * Tp + 2.0f * xI * cII * r * zII));
  } else {
    const float K = c * c;
    const float xIIp = K * xII;
    const float yIIp = y_of(setII, xIIp);
    const float zIIp = gen ? z_of(setII, xIIp) : 0.0f;
    const float xPp = K * xI * yIIp;
    const float yPp = y_of(prim, xPp);
    const float zPp = z_of(prim, xPp);
    const float den = 1.0f + K;
    y = (yP * yII + K * yPp * yIIp) / den;
    // d(y F')/dF', component by component as for neutrons: every model
    // derivative goes through this slope.
    D1 = (yP * yII * (1.0f + zII * xII) * (1.0f + zP * xP) +
          K * yPp * yIIp * (1.0f + zIIp * xIIp) * (1.0f + zPp * xPp)) /
         den;
    D2 = (zP * yP * yII * yII + K * K * zPp * yPp * yIIp * yIIp) / den;
    D3 = (yP * yII * (2.0f * cII * r * zII + zP * yII * (dmu * Tp + 2.0f * xI * cII * r * zII)) +
          K * K * yPp * yIIp * (2.0f * cII * r * zIIp + zPp * yIIp * (dmu * Tp + 2.0f * K * xI * cII * r * zIIp))) /
         den;
  }

  float F = (k * P) * (k * P);
  if (obsflag == 1) F = y > 0.0f ? F * 0.5f / (Fc * std::sqrt(y)) : 0.0f;
  const float dr = D3 * F;
  const float dg = Tp * F * D2 * Phi;

  if (m <= 1) {
    if (t == 1) dext[0] = dg;
    if (t == 2) dext[0] = dr;
    if (t == 3) {
      dext[0] = dg;
      dext[1] = dr;
    }
  } else {
    const float base = m == 3 ? dr : dg;
    const float gam = ge_root ? 0.5f / std::sqrt(S) : -0.5f / (S * std::sqrt(S));
    for (int e = 0; e < 6; ++e) dext[e] = base * kW[e] * u[kI[e]] * u[kJ[e]] * gam;
    if (m == 4) dext[6] = dr;
  }

  const float corr = obsflag == 2 ? y : std::sqrt(y);
  Fc *= corr;
  G *= corr;
}

void extin_check_directions(ZernaState& st) {
  const int m = std::abs(extin_code(st));
  if (m < 2) return;
  for (const Reflection& r : st.data.refl) {
    const float* u = m == 3 ? r.beam_dir.data() + 3 : r.beam_dir.data();
    if (u[0] == 0.0f && u[1] == 0.0f && u[2] == 0.0f)
      errorw(st, 0, "ANISOTROPIC EXTINCTION NEEDS THE BEAM DIRECTIONS OF EVERY REFLECTION",
             fio::free_line({"reflection", static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l),
                             "has none"}),
             "use an ISOTropic EXTIN line");
  }
}

void extin_philis(ZernaState& st, float p) {
  ExtinModule& ex = st.extinmodule;
  st.io.to_check("");
  st.io.to_check(" Subroutine EXTIN_PHILIS : under development");
  ex.MOSAIC_TEXT = std::string(20, ' ');
  ex.DOMAIN_TEXT = std::string(20, ' ');
  if (!(ex.SHIFTPARAM <= 4 && p > 0.0f && ex.SHIFTFLAG != 0)) return;
  const float lam = st.cellmodule.WAVELENGTH;
  const float C = st.params.EXTDIST == 2 ? 3.2828f : 5.8186f;
  auto put = [](std::string& text, float v) { text = scat::pad(fio::fmt_f(v, 15, 6), 20); };
  const int m = std::abs(extin_code(st));
  if (m == 2 || m == 4) {
    put(ex.MOSAIC_TEXT, st.params.EXTFORM == 1 ? C * std::sqrt(p) : C / std::sqrt(p));
  } else if (m == 3) {
    put(ex.DOMAIN_TEXT, lam * 0.0001f / std::sqrt(p));
  } else {
    put(ex.MOSAIC_TEXT, C / p);
    put(ex.DOMAIN_TEXT, p * lam * 0.0001f);
  }
}

}  // namespace zerna
