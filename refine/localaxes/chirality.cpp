// Chirality volumes, chirality signs, mirrored multipole populations.
#include "localaxes/chirality.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/matrix3.h"
#include "modelview/distances.h"
#include "modelview/model_view.h"

namespace zerna {

float chirality(AxesContext& cx, int iat, const std::array<int, 3>& ent) {
  Vec3f centre{};
  entry_position(cx, iat, centre);
  float m[9];
  float len = 1.0f;
  for (int k = 0; k < 3; ++k) {
    Vec3f x{};
    entry_position(cx, ent[static_cast<size_t>(k)], x);
    // The differences are in cell coordinates. The determinant times the cell volume turns them
    // into a true triple product, and GDIRECT supplies the matching lengths.
    const Vec3f b = {centre[0] - x[0], centre[1] - x[1], centre[2] - x[2]};
    for (int j = 0; j < 3; ++j) m[j * 3 + k] = b[static_cast<size_t>(j)];  // column k
    len *= normeg(cx.cell.GDIRECT, b);
  }
  // A partner lying on the centre makes both the length product and the determinant 0; the floor
  // turns 0/0 into 0.
  len = std::max(len, 1.0e-10f);
  return cx.cell.VOLUME * zlib::determinant(3, m) / len;
}

void set_chirality(AxesContext& cx, int n, const Connectivity* bondtab) {
  const Connectivity& t = bondtab ? *bondtab : cx.bonds();
  cx.sink.check(fio::free_line({"Starting Subroutine SET_CHIRALITY"}));
  Params& p = cx.params;
  for (int i = 1; i <= n && static_cast<size_t>(i) <= p.ATOME.size(); ++i) {
    const int nb = bond_count(t, i);
    if ((nb != 3 && nb != 4) || hydrogen_partners(t, i) > 1) continue;
    // The sign depends on the partner order in the table: swapping two of the first three swaps
    // two columns and reverses it. A fourth partner has no influence.
    const float c = chirality(cx, i, {bond_partner(t, i, 1), bond_partner(t, i, 2), bond_partner(t, i, 3)});
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    // Both limits are exclusive, so 0.3 itself gives a blank. A blank overwrites an earlier sign,
    // while atoms skipped above keep theirs.
    a.CHIRAL = c > 0.3f ? "+" : c < -0.3f ? "-" : "";
    if (a.CHIRAL.empty()) continue;
    std::string type = a.AXTYPE.substr(0, std::min<size_t>(3, a.AXTYPE.size()));
    type.insert(0, 3 - type.size(), ' ');
    std::string name = a.NAME, res = a.RESNAM;  // fixed-width fields of the atom record
    name.resize(5, ' ');
    res.resize(3, ' ');
    cx.sink.check(fio::fmt("(A5,1X,A3,1X,I5,3X,A3,1X,A,A1,A,F6.3)",
                           {name, res, a.NRES, type, "   ->   chirality: ", a.CHIRAL, "  value: ", c}));
  }
  cx.rec.chirality_set = 1;
  cx.sink.check(fio::free_line({"Done Subroutine SET_CHIRALITY"}));
  cx.sink.check("");
}

void chiral_inverse_mul(const std::string& axtype, float* plm) {
  std::string t;
  for (char c : axtype)
    if (c != ' ') t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Populations odd in the reversed axis (indices from 0: D11+ D11- D10,
  // Q20 Q21+ Q21- Q22+ Q22-, O30 .. O33-, H40 .. H44-).
  static const int kOddY[] = {1, 5, 7, 10, 12, 14, 17, 19, 21, 23};
  // For z these are the terms with l + m odd, such as D10, Q21+ and Q21-; Q20 with l + m = 2 keeps
  // its sign.
  static const int kOddZ[] = {2, 4, 5, 8, 11, 12, 16, 17, 20, 21};
  static const int kOddX[] = {0, 4, 7, 9, 12, 13, 16, 19, 20, 23};
  static const char* kY[] = {"ZX", "-ZX", "BZX", "NZX", "3ZX", "XZ", "-XZ"};
  static const char* kZ[] = {"XY", "-XY", "BXY", "NXY", "YX", "-YX"};
  static const char* kX[] = {"YZ", "-YZ", "BYZ", "NYZ", "ZY", "-ZY"};
  auto in = [&t](const auto& list) {
    return std::any_of(std::begin(list), std::end(list), [&t](const char* s) { return t == s; });
  };
  // No type stands in two lists, so the order of the lookups does not matter.
  const int* odd = in(kY) ? kOddY : in(kZ) ? kOddZ : in(kX) ? kOddX : nullptr;
  if (!odd) return;
  // Each list holds exactly ten indices, the highest being 23, so plm must have at least 24
  // values. A second call with the same type restores them.
  for (int k = 0; k < 10; ++k) plm[odd[k]] = -plm[odd[k]];
}

}  // namespace zerna
