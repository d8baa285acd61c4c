// Gram-Charlier factor and its coefficient derivatives.
#include "scattering/gram_charlier.h"

namespace zerna {

namespace {

// Multi-indices of the 74 terms, in coefficient order.
constexpr const char* kMulti[74] = {
    "111", "222", "333", "112", "122", "113", "133", "223", "233", "123",
    "1111", "2222", "3333", "1112", "1113", "1122", "1123", "1133", "1222", "1223", "1233", "1333",
    "2223", "2233", "2333",
    "11111", "22222", "33333", "11112", "11113", "11122", "11123", "11133", "11222", "11223",
    "11233", "11333", "12222", "12223", "12233", "12333", "13333", "22223", "22233", "22333",
    "23333",
    "111111", "222222", "333333", "111112", "111113", "111122", "111123", "111133", "111222",
    "111223", "111233", "111333", "112222", "112223", "112233", "112333", "113333", "122222",
    "122223", "122233", "122333", "123333", "133333", "222223", "222233", "222333", "223333",
    "233333"};

// Powers of h1, h2 and h3 in each term; the three add up to the term's order, so "1123" is held as
// {2, 1, 1}.
struct Exps {
  unsigned char e[74][3];
};

// Runs at compile time. The zero initialisation matters because each digit of a multi-index only
// increments a counter: '1' maps to column 0, '2' to 1 and '3' to 2.
constexpr Exps make_exps() {
  Exps x{};
  for (int k = 0; k < 74; ++k) {
    for (const char* p = kMulti[k]; *p; ++p) ++x.e[k][*p - '1'];
  }
  return x;
}

constexpr Exps kExp = make_exps();

// Signed monomials of one order block [k0, k1) into w, and their dot
// product with the coefficients.
inline float block(const float* p1, const float* p2, const float* p3, float sign, int k0, int k1, float* w,
                   const float* C) {
  float sum = 0.0f;
  for (int k = k0; k < k1; ++k) {
    const float v = sign * p1[kExp.e[k][0]] * p2[kExp.e[k][1]] * p3[kExp.e[k][2]];
    w[k] = v;
    sum += C[k] * v;
  }
  return sum;
}

}  // namespace

void anh_exponents(int k, int& e1, int& e2, int& e3) {
  e1 = kExp.e[k][0];
  e2 = kExp.e[k][1];
  e3 = kExp.e[k][2];
}

void gramcharlier(const float* h, const float* /*q*/, float& gr, float& gi, float* w, const float* C,
                  int nmax) {
  // Seven entries hold powers 0 to 6; the pure sixth-order terms read index 6, and index 0 must be
  // 1 for components a term lacks.
  float p1[7], p2[7], p3[7];
  p1[0] = p2[0] = p3[0] = 1.0f;
  for (int i = 1; i < 7; ++i) {
    p1[i] = p1[i - 1] * h[0];
    p2[i] = p2[i - 1] * h[1];
    p3[i] = p3[i - 1] * h[2];
  }
  gr = 1.0f;
  // The signs follow i^n: i^3 = -i puts order 3 into gi with a minus, i^4 = 1 adds to gr, i^5 = i
  // adds to gi, and i^6 = -1 subtracts from gr.
  gi = block(p1, p2, p3, -1.0f, 0, 10, w, C);
  // Stopping here leaves w from index 10 on unwritten, so readers of w must use the same nmax. Any
  // value other than 3, 4 or 5 runs through all 74 terms.
  if (nmax == 3) return;
  gr += block(p1, p2, p3, 1.0f, 10, 25, w, C);
  if (nmax == 4) return;
  gi += block(p1, p2, p3, 1.0f, 25, 46, w, C);
  if (nmax == 5) return;
  gr += block(p1, p2, p3, -1.0f, 46, 74, w, C);
}

void fcalc_dadb_anh(float* dA, float* dB, const float* w, float A0, float B0, float fr, float fi, float c,
                    int nmax) {
  // X + iY is the atom's term before the Gram-Charlier factor, so A0 and B0 must be the values
  // fcalc_structural saved, not its final A and B.
  const float X = fr * A0 - fi * B0;
  const float Y = fr * B0 + fi * A0;
  // With c = 1, U equals X and V equals Y; with c = 0 the two products containing c vanish,
  // leaving U = -fi*B0 and V = fr*B0.
  const float U = c * fr * A0 - fi * B0;
  const float V = fr * B0 + c * fi * A0;
  for (int k = 0; k < 10; ++k) {
    dA[k] -= V * w[k];
    dB[k] += U * w[k];
  }
  if (nmax == 3) return;
  for (int k = 10; k < 25; ++k) {
    dA[k] += X * w[k];
    dB[k] += Y * w[k];
  }
  if (nmax == 4) return;
  for (int k = 25; k < 46; ++k) {
    // Odd orders have derivative i*w, and i(X + iY) = -Y + iX, hence the crossed pair and the
    // minus; even orders are real and keep X with dA, Y with dB.
    dA[k] -= Y * w[k];
    dB[k] += X * w[k];
  }
  if (nmax == 5) return;
  for (int k = 46; k < 74; ++k) {
    dA[k] += X * w[k];
    dB[k] += Y * w[k];
  }
}

}  // namespace zerna
