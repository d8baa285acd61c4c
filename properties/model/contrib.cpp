// Contributing-atom lists: creation, listing, and the builder that applies
// the kept operators to the atoms of the model.
#include "properties/model/contrib.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <sstream>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/graph.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/run_threads.h"
#include "properties/core/vtext.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// A negative natom counts as zero, since cast straight to size_t it would ask for a huge list.
// Earlier entries are replaced, so the whole list comes back at the defaults of AtomContrib.
void create_atomcontrib(ContribList& list, int natom) { list.assign(static_cast<size_t>(std::max(natom, 0)), AtomContrib()); }

// Swapping with an empty temporary hands the storage to the temporary, which frees it at the end
// of the statement; clear() alone would keep the capacity.
void destroy_atomcontrib(ContribList& list) { ContribList().swap(list); }

namespace {

// The lines of entries [0, n), each ended by a newline, in their order:
// pieces of the list formatted on the threads, then joined.
template <class LineOf>
std::string lines_of(const VZernaState& st, size_t n, const LineOf& line_of) {
  // The piece count is rounded up: 5000 entries make 3 pieces, the last of 904 lines, and n = 0
  // makes none and gives an empty string.
  constexpr size_t kPiece = 2048;
  const size_t npiece = (n + kPiece - 1) / kPiece;
  std::vector<std::string> pieces(npiece);
  // Each job writes only its own string, so no lock is needed and the order in which jobs finish
  // does not show in the text. line_of runs on several threads at once and must therefore only
  // read what it shares.
  run_parallel(st, static_cast<int>(npiece), [&](int p, int) {
    std::string& text = pieces[static_cast<size_t>(p)];
    const size_t e1 = std::min(n, (static_cast<size_t>(p) + 1) * kPiece);
    for (size_t e = static_cast<size_t>(p) * kPiece; e < e1; ++e) {
      text += line_of(e);
      text += '\n';
    }
  });
  // The total length is summed first so that the joined text is allocated once and not regrown for
  // every piece.
  size_t size = 0;
  for (const std::string& t : pieces) size += t.size();
  std::string all;
  all.reserve(size);
  for (const std::string& t : pieces) all += t;
  return all;
}

// Matrices are indexed row first, A[row][column]. The products with P, R and the inverses in the
// rest of the code rely on this.
Vec3 mul(const Mat3& A, const Vec3& x) {
  Vec3 y{};
  for (int i = 0; i < 3; ++i) y[i] = A[i][0] * x[0] + A[i][1] * x[1] + A[i][2] * x[2];
  return y;
}

}  // namespace

void write_atomcontrib3(const VZernaState& st, const ContribList& list, const Molecule& mol, std::ostream& out,
                        const std::string& text) {
  out << std::string(59, '=') << '\n';
  out << (vt::head(text, 7) == "CONTRIB" ? " contributing atoms for the calculation:  " : " atoms for the visualization:  ")
      << '\n';
  out << "atom# name  nres  xyz_position         sym#  Tx Ty Tz LatMod Sym_card " << '\n';
  out << lines_of(st, list.size(), [&](size_t k) {
    const AtomContrib& e = list[k];
    // id_nato is 1-based. A number outside the model gives a null pointer, and the line is then
    // printed with a blank name and residue 0 instead of reading past the atoms.
    const AtomType* a = e.id_nato >= 1 && e.id_nato <= mol.natm ? &mol.atom[static_cast<size_t>(e.id_nato - 1)] : nullptr;
    std::string l = fio::fmt_i(e.id_nato, 5) + " " + vt::pad(a ? a->atom : "", 5) + fio::fmt_i(a ? a->nres : 0, 5) + " ";
    // A field that fills its width would run into its neighbour (-12.35):
    // such a value gets a blank before it and the width it needs.
    for (double v : e.atomuv) {
      const std::string f = fio::fmt_f(v, 6, 2);
      l += f.front() == ' ' ? f : " " + vt::ltrim(fio::fmt_f(v, 12, 2));
    }
    // A crystal's sphere of copies may number them past 999: such a number
    // takes the width it needs rather than asterisks.
    const std::string nsym = fio::fmt_i(e.id_nsym, 3);
    l += "   " + (nsym.find('*') == std::string::npos ? nsym : std::to_string(e.id_nsym)) + std::string(8, ' ') +
         printsymop(e.id_trans, e.id_rot, "");
    return vt::rtrim(l);
  });
  out << '\n' << std::string(59, '=') << '\n';
}

CalcFrame cartesian_frame(const Molecule& mol) {
  CalcFrame f;
  f.P = mol.fract2orth;
  return f;
}

// The comparison covers seven characters, not five: plain 55501 is left out, while 55501 with a
// suffix in places six or seven, or a shifted code such as 65501, stays in.
bool left_out_by_xtal(const std::string& kwdsym, const std::string& code) {
  return vt::pad(kwdsym, 4) == "XTAL" && vt::pad(code, 7) == "55501  ";
}

// Both ends of the cell are included, so an atom at 0 and its translate at 1 are both kept. The
// range test is written positively and then negated, so a coordinate that is not a number is left
// out too.
bool left_out_of_cell(const std::string& kwdsym, const Vec3& f) {
  return vt::pad(kwdsym, 4) == "CELL" && !(f[0] >= 0 && f[0] <= 1 && f[1] >= 0 && f[1] <= 1 && f[2] >= 0 && f[2] <= 1);
}

// The list runs atom by atom and, within an atom, operator by operator. CELL and XTAL are tested
// before the copy is counted, so nbatomsym holds the copies that passed both tests.
void symopatome2(VZernaState& st, const KeptSet& kept, const Molecule& mol, ContribList& list, int& nbatomsym,
                 const std::string& task_viscon, const std::string& kwdsym, int dims,
                 const std::vector<char>& masksel, const CalcFrame& frame) {
  chk(st, "");
  chk(st, std::string(35, '#') + std::string(35, '#'));
  chk(st, " start symopatome2 ");
  chk(st, "symmetry keyword  : " + kwdsym);
  chk(st, "calculation type  : " + st.calcul_option.calctyp);
  // This flag decides two things: whether masksel restricts the atoms, and whether the finished
  // list goes to the listing or to the check stream.
  const bool contrib = vt::head(task_viscon, 7) == "CONTRIB";
  // The frame position P (R x + t - t0) is split into S x + T - O, with S = P R, T = P t and O = P
  // t0. The matrix products are thus formed once per operator and not once per atom.
  const Vec3 O = mul(frame.P, frame.t0);
  // The frame products of every kept operator, once.
  std::vector<Mat3> S(static_cast<size_t>(kept.nsym));
  std::vector<Vec3> T(static_cast<size_t>(kept.nsym));
  for (int k = 0; k < kept.nsym; ++k) {
    const Mat3& R = kept.rot[static_cast<size_t>(k)];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        S[static_cast<size_t>(k)][i][j] = frame.P[i][0] * R[0][j] + frame.P[i][1] * R[1][j] + frame.P[i][2] * R[2][j];
    T[static_cast<size_t>(k)] = mul(frame.P, kept.trans[static_cast<size_t>(k)]);
  }
  const std::string kw = vt::pad(kwdsym, 4);
  ContribList out;
  int count = 0;
  for (int a = 1; a <= mol.natm; ++a) {
    // An atom beyond the end of masksel counts as not selected, so a short or empty mask is never
    // read out of range. Tasks other than CONTRIB take every atom.
    if (contrib && !(static_cast<size_t>(a - 1) < masksel.size() && masksel[static_cast<size_t>(a - 1)])) continue;
    const AtomType& at = mol.atom[static_cast<size_t>(a - 1)];
    for (int k = 0; k < kept.nsym; ++k) {
      const Vec3 y0 = mul(S[static_cast<size_t>(k)], at.xyz);
      // The fractional position is worked out beside the frame position because the CELL test
      // needs cell fractions, which a frame with its own origin and axes does not give.
      Vec3 f = mul(kept.rot[static_cast<size_t>(k)], at.xyz);
      for (int i = 0; i < 3; ++i) f[i] += kept.trans[static_cast<size_t>(k)][i];
      if (left_out_of_cell(kw, f)) continue;
      if (left_out_by_xtal(kw, kept.ortep[static_cast<size_t>(k)])) continue;
      ++count;
      // Past dims, copies are still counted but no longer stored. With dims = 100 and 250 copies,
      // out holds 100 entries, count is 250 and the number printed below is 101.
      if (count > dims) continue;
      AtomContrib e;
      for (int i = 0; i < 3; ++i) e.atomuv[i] = y0[i] + T[static_cast<size_t>(k)][i] - O[i];
      e.id_nsym = k + 1;
      e.id_rot = kept.rot[static_cast<size_t>(k)];
      e.id_trans = kept.trans[static_cast<size_t>(k)];
      // The loop that writes the check file uses this number, less one, as an index into mol.atom,
      // so nato has to be the atom's 1-based place in the model.
      e.id_nato = at.nato;
      e.id_nchem = at.nsf;
      e.id_nchem_val = valence_species(mol, a);
      e.id_itrans = kept.itrans[static_cast<size_t>(k)];
      e.id_transabci = kept.itrans_abci[static_cast<size_t>(k)];
      e.id_ortep = vt::head(kept.ortep[static_cast<size_t>(k)], 24);
      out.push_back(e);
    }
  }
  lst(st, std::string(59, '='));
  const int shown = count > dims ? dims + 1 : count;
  if (contrib) {
    lst(st, "");
    lst(st, " Number of ATOMS CONTRIBUTING TO MAP:" + fio::fmt_i(shown, 8) + "   " + st.calcul_option.calctyp);
    lst(st, "");
  } else {
    chk(st, "");
    chk(st, " Number of SELECTED ATOMS FOR THE MAP VISUALISATION:" + fio::fmt_i(shown, 8));
  }
  if (count > dims) errorw(st, dims, "Number of ATOMS CONTRIBUTING > MAXiMUM ALLOWED");
  if (count == 0) errorw(st, 0, "NB ATOMS CONTRIBUTING = 0 ");

  chk(st, "");
  chk(st, " Generated Atom List");
  chk(st, "    ATOM            Ntran     Nsym     X       Y       Z");
  // The lines are formatted only when the check file is open, which spares the work for a long
  // list.
  if (st.io.check.is_open())
    st.io.check << lines_of(st, out.size(), [&](size_t k) {
      const AtomContrib& e = out[k];
      const AtomType& a = mol.atom[static_cast<size_t>(e.id_nato - 1)];
      return vt::pad(a.atom, 5) + " " + vt::pad(a.amino, 3) + fio::fmt_i(a.nres, 5) + fio::fmt_i(e.id_itrans, 12) +
             fio::fmt_i(e.id_nsym, 9) + fio::fmt_f(e.atomuv[0], 8, 3) + fio::fmt_f(e.atomuv[1], 8, 3) +
             fio::fmt_f(e.atomuv[2], 8, 3);
    });
  nbatomsym = count;
  // The move has to stay between the two listings: the check lines above still read out, and
  // write_atomcontrib3 below reads list.
  list = std::move(out);
  write_atomcontrib3(st, list, mol, stream_of(st, contrib ? Stream::listing : Stream::check), task_viscon);
  for (int k = 0; k < kept.nsym; ++k) {
    const Mat3& R = kept.rot[static_cast<size_t>(k)];
    std::vector<fio::Value> v{k + 1, " rot_keep "};
    // The row index runs fastest, so each printed group of three is a column of R: the first group
    // is R[0][0], R[1][0], R[2][0].
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) v.emplace_back(R[i][j]);
    chk(st, fio::fmt("(I3,3X,A,3(3F4.0,2X))", v));
    const Vec3& t = kept.trans[static_cast<size_t>(k)];
    chk(st, fio::fmt("(I3,3X,A,3F6.2)", {k + 1, " tran_keep", t[0], t[1], t[2]}));
  }
  chk(st, fio::fmt("(2A,I6)", {" done symopatome2 ", "  no. atoms=", count}));
  chk(st, std::string(70, '#'));
  chk(st, "");
}

namespace {

// Mean fractional position of the selected atoms; false when none.
bool selected_centre(const Molecule& mol, const std::vector<char>& masksel, Vec3& xc) {
  xc = Vec3{};
  int nsel = 0;
  for (int a = 1; a <= mol.natm; ++a) {
    if (!(static_cast<size_t>(a - 1) < masksel.size() && masksel[static_cast<size_t>(a - 1)])) continue;
    const Vec3& x = mol.atom[static_cast<size_t>(a - 1)].xyz;
    for (int i = 0; i < 3; ++i) xc[i] += x[i];
    ++nsel;
  }
  // This keeps the division below from dividing by zero; xc is then left at zero and must not be
  // taken for a position.
  if (nsel == 0) return false;
  for (int i = 0; i < 3; ++i) xc[i] /= nsel;
  return true;
}

// The code of an operator's copy under a further cell shift: the shift
// digits moved, or, beyond what a digit holds, the shift written out.
std::string shifted_code(const std::string& code, const std::array<int, 3>& n) {
  // Each of the first three digits moves by its own shift: 55501 under (1, 0, -1) becomes 65401.
  // Under (5, 0, 0) the first digit would be 10, so the code becomes (5,0,0)55501. A code shorter
  // than five characters, or without three leading digits, also takes the written-out form.
  std::array<int, 3> d{};
  bool digits = code.size() >= 5;
  for (int i = 0; i < 3 && digits; ++i) {
    d[static_cast<size_t>(i)] = code[static_cast<size_t>(i)] - '0' + n[static_cast<size_t>(i)];
    digits = vt::is_digit(code[static_cast<size_t>(i)]) && d[static_cast<size_t>(i)] >= 0 && d[static_cast<size_t>(i)] <= 9;
  }
  if (digits) {
    std::string c = code;
    for (int i = 0; i < 3; ++i) c[static_cast<size_t>(i)] = static_cast<char>('0' + d[static_cast<size_t>(i)]);
    return c;
  }
  return "(" + std::to_string(n[0]) + "," + std::to_string(n[1]) + "," + std::to_string(n[2]) + ")" + code;
}

}  // namespace

// Selected atoms are carried into the grid coordinates of M, where the box is a plain range per
// axis however skewed the axes are. kept's own copies are tested first, in their order; the
// translates beyond the block follow, so positions in the list stay grouped that way.
KeptSet copies_near_box(VZernaState& st, const KeptSet& kept, const Molecule& mol, const std::vector<char>& masksel,
                        const CalcFrame& frame, const Mat3& M, const Vec3& lo, const Vec3& hi, double reach,
                        bool beyond_block) {
  Mat3 Minv{};
  inverse_matrice3_3(st, M, Minv);
  // The box widened by `reach` along the normal of each pair of its faces
  // holds every point within `reach` of it.
  Vec3 a{}, b{};
  for (int i = 0; i < 3; ++i) {
    // Row i of Minv tells how fast grid coordinate i changes with distance, so its length times
    // reach is the most that coordinate can change over reach. With orthogonal axes of 0.1 A per
    // step the row length is 10, and a reach of 3 A widens the range by 30 steps. Points at the
    // widened corners may lie farther off than reach: a few copies too many can stay, but none
    // that matters is lost.
    const double w = reach * std::sqrt(Minv[i][0] * Minv[i][0] + Minv[i][1] * Minv[i][1] + Minv[i][2] * Minv[i][2]);
    // Taking the smaller and larger of the two lets lo and hi come in either order along an axis.
    a[i] = std::min(lo[i], hi[i]) - w;
    b[i] = std::max(lo[i], hi[i]) + w;
  }
  // The box's grid coordinates of the fractional positions.
  const Mat3 Q = [&] {
    Mat3 q{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) q[i][j] = Minv[i][0] * frame.P[0][j] + Minv[i][1] * frame.P[1][j] + Minv[i][2] * frame.P[2][j];
    return q;
  }();
  // One selected atom inside the widened box is enough to keep the whole copy, so the search stops
  // at the first hit. With nothing selected the answer is false for every operator.
  auto near_box = [&](const Mat3& R, const Vec3& t) {
    for (int n = 0; n < mol.natm; ++n) {
      if (!(static_cast<size_t>(n) < masksel.size() && masksel[static_cast<size_t>(n)])) continue;
      Vec3 f = mul(R, mol.atom[static_cast<size_t>(n)].xyz);
      for (int i = 0; i < 3; ++i) f[i] += t[i] - frame.t0[i];
      const Vec3 u = mul(Q, f);
      if (u[0] >= a[0] && u[0] <= b[0] && u[1] >= a[1] && u[1] <= b[1] && u[2] >= a[2] && u[2] <= b[2]) return true;
    }
    return false;
  };
  KeptSet out;
  for (int k = 0; k < kept.nsym; ++k) {
    const size_t K = static_cast<size_t>(k);
    if (!near_box(kept.rot[K], kept.trans[K])) continue;
    out.ortep.push_back(kept.ortep[K]);
    out.rot.push_back(kept.rot[K]);
    out.trans.push_back(kept.trans[K]);
    out.itrans.push_back(kept.itrans[K]);
    out.itrans_abci.push_back(kept.itrans_abci[K]);
  }
  if (beyond_block) {
    // A box wider than the cell-shift block reaches copies the block lacks:
    // the translates of each operator beyond it, after the block's copies.
    // Without them the density fades towards the block's edges, and
    // equivalent points of the box see different densities.
    auto key = [](const Mat3& R, const Vec3& t) {
      // Rotations are compared as whole numbers and translations in millionths of the cell, so
      // rounding noise does not make two operators of one. A translation of 1/3 gives 333333, and
      // one cell further 1333333.
      std::vector<long long> k;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) k.push_back(std::llround(R[i][j]));
      for (int i = 0; i < 3; ++i) k.push_back(std::llround(t[i] * 1e6));
      return k;
    };
    std::set<std::vector<long long>> held;
    // All operators of kept go in, also those near_box rejected, so that no translate below
    // repeats a copy of the block.
    for (int k = 0; k < kept.nsym; ++k) held.insert(key(kept.rot[static_cast<size_t>(k)], kept.trans[static_cast<size_t>(k)]));
    Mat3 Qinv{};
    inverse_matrice3_3(st, Q, Qinv);
    // Fractional bounds of the widened box.
    Vec3 flo{1e300, 1e300, 1e300}, fhi{-1e300, -1e300, -1e300};
    // A linear map takes the extremes of a box at its corners, so eight points suffice. The bits
    // of c choose the face per axis: c = 5 is b[0], a[1], b[2]. These bounds are relative to t0,
    // which is why t0 is subtracted from the atoms below.
    for (int c = 0; c < 8; ++c) {
      const Vec3 u{c & 1 ? b[0] : a[0], c & 2 ? b[1] : a[1], c & 4 ? b[2] : a[2]};
      const Vec3 f = mul(Qinv, u);
      for (int i = 0; i < 3; ++i) {
        flo[i] = std::min(flo[i], f[i]);
        fhi[i] = std::max(fhi[i], f[i]);
      }
    }
    // This is the index that stands for no cell shift; it is asked for here and need not be the
    // number 0.
    const int zero = translation_index(0, 0, 0);
    for (int k = 0; k < kept.nsym; ++k) {
      const size_t K = static_cast<size_t>(k);
      // Only unshifted operators are starting points. Their shifted versions in the block would
      // generate the same translates again.
      if (kept.itrans[K] != zero) continue;
      std::array<int, 3> nlo{}, nhi{};
      bool any = false;
      for (int n = 0; n < mol.natm; ++n) {
        if (!(static_cast<size_t>(n) < masksel.size() && masksel[static_cast<size_t>(n)])) continue;
        Vec3 f = mul(kept.rot[K], mol.atom[static_cast<size_t>(n)].xyz);
        for (int i = 0; i < 3; ++i) {
          f[i] += kept.trans[K][i] - frame.t0[i];
          // These are the first and last whole shifts that bring the atom between the bounds. For
          // bounds -0.2 and 2.3 and an atom at 0.4, ceil(-0.6) = 0 and floor(1.9) = 1. The ranges
          // of the atoms are merged, so some shifts in the loops fit no atom; near_box has the
          // last word.
          const int l = static_cast<int>(std::ceil(flo[i] - f[i])), h = static_cast<int>(std::floor(fhi[i] - f[i]));
          nlo[static_cast<size_t>(i)] = any ? std::min(nlo[static_cast<size_t>(i)], l) : l;
          nhi[static_cast<size_t>(i)] = any ? std::max(nhi[static_cast<size_t>(i)], h) : h;
        }
        any = true;
      }
      if (!any) continue;
      for (int n0 = nlo[0]; n0 <= nhi[0]; ++n0)
        for (int n1 = nlo[1]; n1 <= nhi[1]; ++n1)
          for (int n2 = nlo[2]; n2 <= nhi[2]; ++n2) {
            const Vec3 t{kept.trans[K][0] + n0, kept.trans[K][1] + n1, kept.trans[K][2] + n2};
            if (held.count(key(kept.rot[K], t)) || !near_box(kept.rot[K], t)) continue;
            out.ortep.push_back(shifted_code(kept.ortep[K], {n0, n1, n2}));
            out.rot.push_back(kept.rot[K]);
            out.trans.push_back(t);
            out.itrans.push_back(translation_index(n0, n1, n2));
            out.itrans_abci.push_back(kept.itrans_abci[K]);
          }
    }
  }
  // The five vectors are filled side by side and share one index. A new field of KeptSet has to be
  // pushed in both places above, and nsym is set once they are complete.
  out.nsym = static_cast<int>(out.ortep.size());
  return out;
}

// Every copy has the same number of selected atoms and the operators are linear, so the mean over
// all copied atoms equals the mean of the copied centres. One product per operator is enough. On a
// false return centre is left as it was.
bool copies_centre(const KeptSet& kept, const Molecule& mol, const std::vector<char>& masksel, const CalcFrame& frame,
                   Vec3& centre) {
  Vec3 xc{};
  if (kept.nsym < 1 || !selected_centre(mol, masksel, xc)) return false;
  Vec3 m{};
  for (int k = 0; k < kept.nsym; ++k) {
    const Vec3 f = mul(kept.rot[static_cast<size_t>(k)], xc);
    for (int i = 0; i < 3; ++i) m[i] += f[i] + kept.trans[static_cast<size_t>(k)][i];
  }
  for (int i = 0; i < 3; ++i) m[i] = m[i] / kept.nsym - frame.t0[i];
  centre = mul(frame.P, m);
  return true;
}

// This undoes x = P (f - t0), so the origin is added after the matrix and not before. P is
// inverted at every call.
Vec3 fractional_point(VZernaState& st, const CalcFrame& frame, const Vec3& x) {
  Mat3 Pinv{};
  inverse_matrice3_3(st, frame.P, Pinv);
  Vec3 f = mul(Pinv, x);
  for (int i = 0; i < 3; ++i) f[i] += frame.t0[i];
  return f;
}

// The sphere is first enclosed in a range of cell shifts, then each candidate is tested by its
// true distance in the frame. With nothing selected the set is empty and used stays 0.
KeptSet crystal_copies_within(VZernaState& st, const KeptSet& kept, const Molecule& mol,
                              const std::vector<char>& masksel, const CalcFrame& frame, const Vec3& centre,
                              double radius_in, double& used) {
  // A copy is judged by the centre of its selected atoms, so that a copy
  // and its image under an operator of the site are kept or left together.
  KeptSet out;
  used = 0.0;
  Vec3 xc{};
  if (!selected_centre(mol, masksel, xc)) return out;
  double reach = 0.0;
  for (int a = 1; a <= mol.natm; ++a) {
    if (!(static_cast<size_t>(a - 1) < masksel.size() && masksel[static_cast<size_t>(a - 1)])) continue;
    const Vec3& x = mol.atom[static_cast<size_t>(a - 1)].xyz;
    // A difference of two positions needs no origin, so t0 does not enter here.
    const Vec3 d = mul(frame.P, {x[0] - xc[0], x[1] - xc[1], x[2] - xc[2]});
    reach = std::max(reach, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }
  // If an atom lies within radius_in of the centre, its copy's own centre is at most reach further
  // off. With 30 A and a farthest atom at 4.5 A, centres are accepted up to 34.5 A.
  const double radius = radius_in + reach;
  used = radius;
  Mat3 Pinv{};
  inverse_matrice3_3(st, frame.P, Pinv);
  // The centre is given relative to the frame origin, so cf has t0 already taken off, as have the
  // positions in `at`.
  const Vec3 cf = mul(Pinv, centre);
  // The operators without a cell shift, and the fractional reach of the
  // sphere along each axis (the spacing of that axis' lattice planes).
  const int zero = translation_index(0, 0, 0);
  std::vector<size_t> base;
  std::vector<Vec3> at;
  for (int k = 0; k < kept.nsym; ++k) {
    const size_t K = static_cast<size_t>(k);
    if (kept.itrans[K] != zero) continue;
    Vec3 f = mul(kept.rot[K], xc);
    for (int i = 0; i < 3; ++i) f[i] += kept.trans[K][i] - frame.t0[i];
    base.push_back(K);
    at.push_back(f);
  }
  std::array<int, 3> lo{}, hi{};
  std::array<double, 3> w{};
  // For an orthogonal cell with edges of 10 A the row length of Pinv is 0.1, and a radius of 34.5
  // A spans 3.45 cells each way.
  for (int i = 0; i < 3; ++i)
    w[static_cast<size_t>(i)] = radius * std::sqrt(Pinv[i][0] * Pinv[i][0] + Pinv[i][1] * Pinv[i][1] + Pinv[i][2] * Pinv[i][2]);
  for (size_t b = 0; b < base.size(); ++b)
    for (int i = 0; i < 3; ++i) {
      const double d = cf[i] - at[b][i];
      // The range is rounded outwards: d = 0.2 and w = 3.45 give -4 to 4. It may hold shifts that
      // are too far, which `add` rejects, and it is merged over all the operators so that one set
      // of loops serves them.
      const int l = static_cast<int>(std::floor(d - w[static_cast<size_t>(i)])), h = static_cast<int>(std::ceil(d + w[static_cast<size_t>(i)]));
      lo[static_cast<size_t>(i)] = b == 0 ? l : std::min(lo[static_cast<size_t>(i)], l);
      hi[static_cast<size_t>(i)] = b == 0 ? h : std::max(hi[static_cast<size_t>(i)], h);
    }
  // Copies at the radius itself are left out, whatever the rounding.
  const double r2 = std::max(radius - 1e-6, 0.0) * std::max(radius - 1e-6, 0.0);
  auto add = [&](size_t b, const std::array<int, 3>& n) {
    const size_t K = base[b];
    const Vec3 y = mul(frame.P, {at[b][0] + n[0], at[b][1] + n[1], at[b][2] + n[2]});
    const double d0 = y[0] - centre[0], d1 = y[1] - centre[1], d2 = y[2] - centre[2];
    if (!(d0 * d0 + d1 * d1 + d2 * d2 < r2)) return;
    out.ortep.push_back(shifted_code(kept.ortep[K], n));
    out.rot.push_back(kept.rot[K]);
    out.trans.push_back({kept.trans[K][0] + n[0], kept.trans[K][1] + n[1], kept.trans[K][2] + n[2]});
    out.itrans.push_back(translation_index(n[0], n[1], n[2]));
    out.itrans_abci.push_back(kept.itrans_abci[K]);
  };
  if (base.empty()) return out;
  // The first unshifted operator of kept goes in ahead of the loops, which then skip it. It is the
  // identity only if kept lists the identity first, and like any copy it must pass the distance
  // test.
  add(0, {0, 0, 0});
  for (int n0 = lo[0]; n0 <= hi[0]; ++n0)
    for (int n1 = lo[1]; n1 <= hi[1]; ++n1)
      for (int n2 = lo[2]; n2 <= hi[2]; ++n2)
        for (size_t b = 0; b < base.size(); ++b)
          if (!(b == 0 && n0 == 0 && n1 == 0 && n2 == 0)) add(b, {n0, n1, n2});
  out.nsym = static_cast<int>(out.ortep.size());
  return out;
}

// The bond search knows nothing of disorder, so it runs on all positions first and the bonds
// between alternatives are struck out of its result afterwards, with the counts per element kept
// in step.
zlib::BondClusters bonds_of_positions(const Molecule& mol, const std::vector<std::string>& types,
                                      const std::vector<float>& x, const std::vector<float>& y,
                                      const std::vector<float>& z, const std::vector<int>& parts) {
  const Mat3 G = get_direct_tensor(mol.cell_abc, mol.cell_abg);
  zlib::Metric3 g{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) g[i][j] = G[i][j];
  zlib::BondClusters bc;
  // Takes the text the bond search writes and is dropped on return, so nothing reaches the
  // listing.
  std::ostringstream quiet;
  zlib::bonds_cluster(static_cast<int>(x.size()), static_cast<float>(mol.cell_abc[0]),
                      static_cast<float>(mol.cell_abc[1]), static_cast<float>(mol.cell_abc[2]), g, types, x, y, z, bc,
                      quiet, zlib::kAllBonds);
  const size_t w = static_cast<size_t>(bc.width);
  for (size_t i = 0; i < bc.nbonds.size() && i < parts.size(); ++i) {
    // Row i holds w places, filled from the left with 1-based partner numbers.
    int* row = bc.bond_list.data() + i * w;
    size_t kept = 0;
    for (size_t k = 0; k < static_cast<size_t>(bc.nbonds[i]) && k < w; ++k) {
      const size_t j = static_cast<size_t>(row[k] - 1);
      // A partner without an entry in parts keeps its bond. Kept partners are moved left within
      // the same row, which is possible because the write place never runs ahead of the read
      // place.
      if (j >= parts.size() || parts_coexist(parts[i], parts[j])) {
        row[kept++] = row[k];
        continue;
      }
      switch (zlib::zatomic(vt::pad(types[j], 4))) {
        case 1: --bc.nbonds_h[i]; break;
        case 6: --bc.nbonds_c[i]; break;
        case 7: --bc.nbonds_n[i]; break;
        case 8: --bc.nbonds_o[i]; break;
        default: break;
      }
    }
    // The places freed at the end are cleared: partners 5 8 9 with 8 struck out become 5 9 0. This
    // must come before the count is replaced, since the loop still needs the old one.
    for (size_t k = kept; k < static_cast<size_t>(bc.nbonds[i]) && k < w; ++k) row[k] = 0;
    bc.nbonds[i] = static_cast<int>(kept);
  }
  return bc;
}

// All copies of the selected atoms are joined into bonded sets, and the sets that hold an atom of
// the identity copy are averaged. On a false return centre is left as it was.
bool reference_molecule_centre(const KeptSet& kept, const Molecule& mol, const std::vector<char>& masksel,
                               const CalcFrame& frame, Vec3& centre) {
  // Every copy of the block, the identity's too (XTAL leaves it out of
  // its list but its molecule is still the one the copies surround).
  std::vector<Vec3> f;
  // For each position, atom remembers the model atom it came from and ref whether it belongs to
  // the identity copy. Both run parallel to f.
  std::vector<int> atom;
  std::vector<char> ref;
  std::vector<std::string> types;
  std::vector<int> parts;
  std::vector<float> x, y, z;
  const int zero = translation_index(0, 0, 0);
  for (int a = 0; a < mol.natm; ++a) {
    if (!(static_cast<size_t>(a) < masksel.size() && masksel[static_cast<size_t>(a)])) continue;
    const AtomType& at = mol.atom[static_cast<size_t>(a)];
    for (int k = 0; k < kept.nsym; ++k) {
      const size_t K = static_cast<size_t>(k);
      Vec3 p = mul(kept.rot[K], at.xyz);
      for (int i = 0; i < 3; ++i) p[i] += kept.trans[K][i];
      f.push_back(p);
      atom.push_back(a);
      ref.push_back(vt::trim(vt::head(kept.ortep[K], 5)) == "55501" && kept.itrans[K] == zero);
      types.push_back(vt::pad(at.chemat, 4));
      parts.push_back(disorder_part(at));
      x.push_back(static_cast<float>(p[0]));
      y.push_back(static_cast<float>(p[1]));
      z.push_back(static_cast<float>(p[2]));
    }
  }
  const size_t n = f.size();
  const zlib::BondClusters bc = bonds_of_positions(mol, types, x, y, z, parts);
  std::vector<size_t> root(n);
  for (size_t i = 0; i < n; ++i) root[i] = i;
  // Finds the representative of a bonded set, shortening the path on the way so that later
  // searches stay quick.
  auto find = [&](size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  for (size_t i = 0; i < n && !bc.nbonds.empty(); ++i)
    for (int k = 1; k <= bc.nbonds[i]; ++k) {
      // Entry and partner numbers are 1-based in the bond list. The larger root is hung under the
      // smaller, so links only point to lower indices and no loop can form.
      const size_t a = find(i), b = find(static_cast<size_t>(bc.bonded(static_cast<int>(i) + 1, k) - 1));
      root[std::max(a, b)] = std::min(a, b);
    }
  std::vector<char> mine(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (ref[i]) mine[find(i)] = 1;
  // The identity copy may fall into several unbonded pieces, such as a salt; the sets of all of
  // them are taken together.
  std::vector<size_t> in;
  for (size_t i = 0; i < n; ++i)
    if (mine[find(i)]) in.push_back(i);
  if (in.empty()) return false;
  // A set holding an atom and a lattice translate of it runs through the
  // crystal: it has no centre.
  for (size_t u = 0; u < in.size(); ++u)
    for (size_t v = u + 1; v < in.size(); ++v) {
      const size_t i = in[u], j = in[v];
      if (atom[i] != atom[j] || find(i) != find(j)) continue;
      bool lattice = true, same = true;
      for (int k = 0; k < 3; ++k) {
        // A difference of (1, 0, 0.0002) is a lattice translate and ends the search. One of (0, 0,
        // 0.0002) is the same site reached by two operators and is harmless. The tolerance is in
        // cell fractions, not in A.
        const double d = f[j][k] - f[i][k];
        lattice = lattice && std::fabs(d - std::round(d)) < 1e-3;
        same = same && std::fabs(d) < 1e-3;
      }
      if (lattice && !same) return false;
    }
  Vec3 m{};
  for (size_t i : in)
    for (int k = 0; k < 3; ++k) m[k] += f[i][k];
  // The earlier return on an empty set keeps this divisor above zero.
  for (int k = 0; k < 3; ++k) m[k] = m[k] / static_cast<double>(in.size()) - frame.t0[k];
  centre = mul(frame.P, m);
  return true;
}

}  // namespace vzerna
