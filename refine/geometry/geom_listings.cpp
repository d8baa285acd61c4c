// Listings of the bond distances, bond angles and torsion angles of the
// connectivity table, with uncertainties after a full-matrix refinement.
#include "geometry/geom_listings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "core/errors.h"
#include "geometry/connectivity.h"
#include "geometry/atom_words.h"
#include "geometry/covariance.h"
#include "geometry/geom_common.h"
#include "geometry/geom_primitives.h"
#include "geometry/geom_state.h"
#include "geometry/symmetry_search.h"
#include "model/line_tools.h"
#include "model/atom_lookup.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::pad;

namespace {

std::string quoted(const std::string& m) { return "\"" + m + "\""; }

// The hint after "refine with normal matrix inversion:".
std::string ls_hint() { return " use " + quoted("LS") + " method instead of " + quoted("CG"); }

void closing_dashes(ZernaState& st) {
  st.io.to_listing("");
  st.io.to_listing(std::string(47, '-'));
  st.io.to_listing("");
}

void angle_legend(ZernaState& st) {
  st.io.to_listing(fio::free_line({quoted("."), " indicates a coordinate was  NOT refined", " => its sigma is considered as zero "}));
  st.io.to_listing(fio::free_line({quoted("+"), " indicates a coordinate was      refined"}));
}

// A torsion held at 0 or 180 degrees by the site symmetry comes out of the
// arithmetic as float noise with a noise s.u. (0.0000042(1) for one on a
// mirror): when neither the s.u. nor the distance to 0 or 180 shows at the
// listing's three decimals, it is the exact value with no s.u.
void settle_fixed_torsion(float& tau, float& sig) {
  constexpr float shown = 0.0005f;
  if (sig >= shown) return;
  if (std::fabs(tau) < shown) tau = 0.0f;
  else if (std::fabs(std::fabs(tau) - 180.0f) < shown) tau = 180.0f;
  else return;
  sig = 0.0f;
}

}  // namespace

void write_dist(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine DISTSIG"}));
  st.io.to_listing("");
  st.io.to_listing("ANALYSIS OF BOND DISTANCES");
  const bool ls = ls_available(st);
  if (!ls) {
    st.io.to_listing(fio::free_line({"UNCERTAINTIES NOT AVAILABLE"}));
    st.io.to_listing(fio::free_line({"To obtain sigmas, refine  with normal matrix inversion:", ls_hint()}));
  }
  st.io.to_listing(fio::free_line({quoted("."), " indicates a coordinate xyz was NOT refined"}));
  st.io.to_listing(fio::free_line({quoted("+"), " indicates a coordinate xyz was     refined"}));
  st.io.to_listing(fio::free_line({" . => its sigma is considered as zero "}));
  st.io.to_listing(fio::free_line({}));
  st.io.to_listing(fio::free_line({"If RESTRAINs are applied in the latest cycle"}));
  st.io.to_listing(fio::free_line({"they are taken into account", " to compute the standard deviations"}));
  st.io.to_listing("");
  st.io.to_listing(std::string(69, ' ') + "refined");
  st.io.to_listing("ATOM1               ATOM2            SYM2       DIST       sigDIST   xyz xyz");
  const Connectivity& c = molec(st);
  for (int i = 1; i <= st.params.NATOM; ++i) {
    const std::string m1 = coord_marks(st, i);
    const AtomRec& a = atom_rec(st, i);
    const bool q = pad(a.CHEM, 4) == "Q   ";
    for (int k = 0; k < c.nbonds[static_cast<size_t>(i - 1)]; ++k) {
      const int e = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
      // A bond to a lower atom stands in that atom's rows when it holds it.
      if (e == 0 || (e < i && !q && entry_lists(c, e, i))) continue;
      const float d = dist_nowarn(st, i, e);
      const int a2 = unique_atom(st, e);
      const std::string code = ibcent_sym(st, e);
      float sig = 0.0f, dd = 0.0f;
      if (ls) {
        if (zgeom::identity_code(code)) dist_sig(st, i, a2, dd, sig);
        else dist_sig_sym(st, i, a2, code, dd, sig);
      }
      const std::string sigtext = sig > 0.0f ? fio::fmt_f(sig, 11, 6) : std::string(11, ' ');
      const AtomRec& b = atom_rec(st, a2);
      st.io.to_listing(fio::fmt("(A5,1X,A3,I5,'  --  ',A5,1X,A3,I5,2X,A8,F11.6,A,3X,A3,1X,A3)",
                                {pad(a.NAME, 5), pad(a.RESNAM, 3), a.NRES, pad(b.NAME, 5), pad(b.RESNAM, 3), b.NRES, visible_code(code, 8), d,
                                 sigtext, m1, coord_marks(st, a2)}));
    }
  }
  st.io.to_check(fio::free_line({"Done Subroutine PRINT_DIST_SIG"}));
  closing_dashes(st);
}

void write_angl(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine ANGLSIG"}));
  st.io.to_listing("");
  st.io.to_listing("ANALYSIS OF  BOND  ANGLES ");
  const bool ls = ls_available(st);
  if (!ls) {
    st.io.to_listing(fio::free_line({" UNCERTAINTIES NOT AVAILABLE"}));
    st.io.to_listing(fio::free_line({" Refine  with normal matrix inversion:", ls_hint()}));
  }
  angle_legend(st);
  st.io.to_listing("");
  st.io.to_listing(std::string(66, ' ') + "refined");
  st.io.to_listing("ATOMA          ATOMO           ATOMB           ANGLE   sigma    xyz xyz xyz   symA     symB");
  const Connectivity& c = molec(st);
  for (int o = 1; o <= st.params.NATOM; ++o) {
    const int n = c.nbonds[static_cast<size_t>(o - 1)];
    if (n < 2) continue;
    const BondSlots& b = c.bond[static_cast<size_t>(o - 1)];
    const std::string mo = coord_marks(st, o);
    for (int j = 0; j < n - 1; ++j) {
      const int e1 = b[static_cast<size_t>(j)];
      if (e1 == 0) break;
      const int A = unique_atom(st, e1);
      const std::string codeA = visible_code(ibcent_sym(st, e1), 9);
      const std::string ma = coord_marks(st, A);
      for (int k = j + 1; k < n; ++k) {
        const int e2 = b[static_cast<size_t>(k)];
        if (e2 == 0) break;
        const int B = unique_atom(st, e2);
        const std::string codeB = visible_code(ibcent_sym(st, e2), 9);
        if (!same_conformation(st, A, B) || entries_share_site(st, e1, e2)) continue;
        const bool sa = !ptext::is_blank(codeA), sb = !ptext::is_blank(codeB);
        float ang = 0.0f, sig = 0.0f;
        Vec3 r1{}, r2{};
        if (!sa && !sb) ang = angle(st, A, o, B);
        else if (!sa) anglsym(st, A, o, B, codeB, r1, r2, ang);
        else if (!sb) anglsym(st, B, o, A, codeA, r1, r2, ang);
        else angl_2sym(st, A, o, B, codeA, codeB, r1, r2, ang);
        if (ls) {
          if (!sa) get_sig_angl(st, A, o, B, codeB, ang, sig);
          else if (!sb) get_sig_angl(st, B, o, A, codeA, ang, sig);
          else get_sig_angl_2sym(st, A, o, B, codeA, codeB, ang, sig);
        }
        const std::string sigtext = sig > 0.0f ? fio::fmt_f(sig, 10, 3) : std::string(10, ' ');
        const AtomRec &ra = atom_rec(st, A), &ro = atom_rec(st, o), &rb = atom_rec(st, B);
        st.io.to_listing(fio::fmt("(A5,A3,I4,' / ',A5,A3,I4,' \\ ',A5,A3,I4,F10.3,A,2X,A,1X,A,1X,A,2X,A,1X,A)",
                                  {pad(ra.NAME, 5), pad(ra.RESNAM, 3), ra.NRES, pad(ro.NAME, 5), pad(ro.RESNAM, 3), ro.NRES,
                                   pad(rb.NAME, 5), pad(rb.RESNAM, 3), rb.NRES, ang, sigtext, ma, mo, coord_marks(st, B), codeA, codeB}));
      }
    }
  }
  st.io.to_check(fio::free_line({"Done Subroutine ANGLSIG"}));
  closing_dashes(st);
}

void write_dihe(ZernaState& st, const std::string& line, int unit, const CifRowContext* cif) {
  st.io.to_check(fio::free_line({"Starting Subrourine WRITE_DIHE "}));
  const Connectivity& c = molec(st);
  const Params& p = st.params;
  const bool to_cif = unit != 7 && cif && cif->os;
  // CIF label fields: wide enough for the residue numbers when they differ.
  std::vector<int> nres;
  for (int i = 0; i < p.NATOM; ++i) nres.push_back(p.ATOME[static_cast<size_t>(i)].NRES);
  const int nd = zlib::number_digits_nres(nres);
  const int w = nd > 0 ? nd + 5 : 5;
  std::string start;
  {
    const std::string up = ptext::upper(line);
    const size_t at = up.find("ATO");
    if (at != std::string::npos && at + 4 < line.size()) {
      fio::ListReader r(line.substr(at + 4));
      std::string name;
      if (r >> name) start = name.substr(0, 5);
    }
  }
  if (!start.empty()) {
    st.io.to_listing("");
    st.io.to_listing("printing dihedral angles starting from atom(s) named: " + start);
    bool found = false;
    for (int i = 0; i < p.NATOM && !found; ++i) found = ptext::rtrim(p.ATOME[static_cast<size_t>(i)].NAME) == start;
    if (!found) {
      warning(st, UNIT_LISTING, ptext::rtrim(line), "ATOM NOT FOUND: " + start);
      return;
    }
  }
  const bool ls = ls_available(st);
  if (unit == 7) {
    st.io.to_listing("");
    st.io.to_listing("ANALYSIS OF  DIHEDRAL ANGLES ");
    if (!ls) {
      st.io.to_listing(fio::free_line({" UNCERTAINTIES ARE NOT AVAILABLE AFTER CONJUGATE GRADIENTS"}));
      st.io.to_listing(fio::free_line({" Refine  with normal matrix inversion:", ls_hint()}));
    }
    angle_legend(st);
    st.io.to_listing(fio::free_line({}));
    st.io.to_listing(fio::free_line({"Notice: uncertainties ", " (esd's) are propagated from the (A,B,C,D) angles"}));
    st.io.to_listing(fio::free_line({"themselves, with the covariances", " of the coordinates of the four atoms "}));
  }
  st.io.to_listing("");
  st.io.to_listing("       ATOM1           ATOM2         ATOM3         ATOM4   DIHEDRAL   sigma  xyzXYZxyzXYZ  sym1     sym2     sym3     sym4");

  // The chain follows the bonds through their codes: a partner reached from
  // an image is the image of that partner's entry under the composed
  // operator, so torsions through atoms stored as images are found as the
  // angles are. A torsion and its image by symmetry, or its reverse, are
  // one torsion: the positions after bringing the first atom home name it.
  const zgeom::GeomModel gm = geom_model(st);
  const OperatorCodes opcodes(st);
  using Op = SymOp;
  const auto apply = apply_op;
  const auto compose = compose_ops;
  std::vector<Op> entry_op(static_cast<size_t>(c.natoms_ext));
  for (int e = 1; e <= c.natoms_ext; ++e) {
    const std::string& code = c.ibcent[static_cast<size_t>(e - 1)];
    if (!zgeom::identity_code(code)) gm.decode(code, entry_op[static_cast<size_t>(e - 1)].R, entry_op[static_cast<size_t>(e - 1)].t);
  }
  struct Site {
    int atom = 0;
    Op g;
    Vec3 x{};
  };
  // Partners of an atom under g.
  auto partners = [&](const Site& s, std::vector<Site>& out) {
    out.clear();
    for (int k = 0; k < kMaxBonds; ++k) {
      const int e = c.bond[static_cast<size_t>(s.atom - 1)][static_cast<size_t>(k)];
      if (e == 0) break;
      Site n;
      n.atom = c.equiv[static_cast<size_t>(e - 1)];
      n.g = compose(s.g, entry_op[static_cast<size_t>(e - 1)]);
      n.x = apply(n.g, p.ATOME[static_cast<size_t>(n.atom - 1)].XYZ);
      out.push_back(n);
    }
  };
  auto same_place = [&](const Vec3& u, const Vec3& v) {
    return zgeom::normeg(gm.G, {u[0] - v[0], u[1] - v[1], u[2] - v[2]}) < 0.05f;
  };
  auto code_text = [&](const Op& g) { return opcodes.code(g); };
  // Each torsion is given in its molecule's frame: the fragment's first atom
  // stored, every other atom where the bonds first reach it from there. A
  // chain that starts at an atom stored as an image under an improper
  // operator would otherwise come out as the mirror image, of opposite sign.
  std::vector<Op> mol_op(static_cast<size_t>(p.NATOM));
  {
    std::vector<char> placed(static_cast<size_t>(p.NATOM), 0);
    std::vector<Site> queue, nb;
    for (int root = 1; root <= p.NATOM; ++root) {
      if (placed[static_cast<size_t>(root - 1)]) continue;
      placed[static_cast<size_t>(root - 1)] = 1;
      queue.assign(1, Site{root, Op{}, {}});
      for (size_t q = 0; q < queue.size(); ++q) {
        partners(queue[q], nb);
        for (const Site& n : nb) {
          if (placed[static_cast<size_t>(n.atom - 1)]) continue;
          placed[static_cast<size_t>(n.atom - 1)] = 1;
          mol_op[static_cast<size_t>(n.atom - 1)] = n.g;
          queue.push_back(n);
        }
      }
    }
  }
  // A chain and its images by the group are one torsion (a molecule on a
  // mirror meets each of its torsions twice): the key is the least, over the
  // operators that bring the first atom home, of the rounded positions.
  using Key = std::array<long, 16>;
  auto key_of = [&](const std::array<const Site*, 4>& q) {
    const Vec3& home = p.ATOME[static_cast<size_t>(q[0]->atom - 1)].XYZ;
    Key best{};
    bool any = false;
    for (const SymCode& b : opcodes.operators()) {
      const Op g{b.R, b.t};
      const Vec3 y0 = apply(g, q[0]->x);
      Vec3 shift{};
      bool fits = true;
      for (size_t j = 0; j < 3 && fits; ++j) {
        shift[j] = std::round(y0[j] - home[j]);
        fits = std::fabs(y0[j] - home[j] - shift[j]) < 1.0e-3f;
      }
      if (!fits) continue;
      Key k{};
      for (size_t i = 0; i < 4; ++i) {
        const Vec3 y = apply(g, q[i]->x);
        k[4 * i] = q[i]->atom;
        for (size_t j = 0; j < 3; ++j) k[4 * i + 1 + j] = std::lround((y[j] - shift[j]) * 1.0e4f);
      }
      if (!any || k < best) best = k;
      any = true;
    }
    return best;
  };
  std::set<Key> seen;
  std::vector<Site> nb_a, nb_b, nb_c;
  for (int A = 1; A <= p.NATOM; ++A) {
    if (!start.empty() && ptext::rtrim(p.ATOME[static_cast<size_t>(A - 1)].NAME) != start) continue;
    const std::string ma = coord_marks(st, A);
    Site sa;
    sa.atom = A;
    sa.g = mol_op[static_cast<size_t>(A - 1)];
    sa.x = apply(sa.g, p.ATOME[static_cast<size_t>(A - 1)].XYZ);
    partners(sa, nb_a);
    for (const Site& sb : nb_a) {
      const int B = sb.atom;
      const std::string mb = coord_marks(st, B);
      partners(sb, nb_b);
      for (const Site& sc : nb_b) {
        const int C = sc.atom;
        if (same_place(sc.x, sa.x) || !same_conformation(st, A, C)) continue;
        const std::string mc = coord_marks(st, C);
        partners(sc, nb_c);
        for (const Site& sd : nb_c) {
          const int D = sd.atom;
          // A partner of A's own site (Mg and Fe of a mixed site) closes the
          // chain on itself as A would: its torsion is 0 by construction.
          if (D < A || same_place(sd.x, sb.x) || same_place(sd.x, sc.x) || same_place(sd.x, sa.x)) continue;
          if (!same_conformation(st, A, D) || !same_conformation(st, B, D)) continue;
          const float abc = zgeom::ang_vec(gm.G, {sa.x[0] - sb.x[0], sa.x[1] - sb.x[1], sa.x[2] - sb.x[2]},
                                           {sc.x[0] - sb.x[0], sc.x[1] - sb.x[1], sc.x[2] - sb.x[2]});
          const float bcd = zgeom::ang_vec(gm.G, {sb.x[0] - sc.x[0], sb.x[1] - sc.x[1], sb.x[2] - sc.x[2]},
                                           {sd.x[0] - sc.x[0], sd.x[1] - sc.x[1], sd.x[2] - sc.x[2]});
          if (zgeom::near_linear(abc) || zgeom::near_linear(bcd)) continue;
          const Key fwd = key_of({&sa, &sb, &sc, &sd}), rev = key_of({&sd, &sc, &sb, &sa});
          // A chain from an atom back to an image of itself is met from both ends.
          if (D == A && rev < fwd) continue;
          if (!seen.insert(fwd).second) continue;
          seen.insert(rev);
          const std::string md = coord_marks(st, D);
          float tau = zgeom::get_dihe_xyz(gm.G, sa.x, sb.x, sc.x, sd.x);
          float sig = 0.0f;
          const bool weight = propagation_applies(st, {A, B, C, D});
          if (ls && weight) get_sig_dihe_images(st, {A, B, C, D}, {sa.g.R, sb.g.R, sc.g.R, sd.g.R}, {sa.x, sb.x, sc.x, sd.x}, tau, sig);
          settle_fixed_torsion(tau, sig);
          const std::string codes[4] = {code_text(sa.g), code_text(sb.g), code_text(sc.g), code_text(sd.g)};
          const bool any_code = !codes[0].empty() || !codes[1].empty() || !codes[2].empty() || !codes[3].empty();
          if (to_cif) {
            auto label = [&](int a) {
              const std::string l = static_cast<size_t>(a) <= cif->labels.size() ? cif->labels[static_cast<size_t>(a - 1)] : "";
              return pad(l, static_cast<size_t>(w));
            };
            auto site = [&](const std::string& code) {
              if (code.empty()) return std::string(".");
              return cif->sym_for_cif ? ptext::trim(cif->sym_for_cif(code)) : code;
            };
            int nn2 = 2;
            const std::string value = cif->sig_cif_nn12 ? cif->sig_cif_nn12(tau, sig, 5, nn2) : fio::fmt_f(tau, 9, 2);
            *cif->os << label(A) << " " << label(B) << " " << label(C) << " " << label(D) << " " << site(codes[0]) << " "
                     << site(codes[1]) << " " << site(codes[2]) << " " << site(codes[3]) << " " << ptext::trim(value) << " ?\n";
            continue;
          }
          const std::string sigtext = sig > 0.0f ? fio::fmt_f(sig, 8, 3) : std::string(8, ' ');
          const AtomRec &ra = p.ATOME[static_cast<size_t>(A - 1)], &rb = p.ATOME[static_cast<size_t>(B - 1)],
                        &rc = p.ATOME[static_cast<size_t>(C - 1)], &rd = p.ATOME[static_cast<size_t>(D - 1)];
          const bool one_residue = ra.NRES == rb.NRES && ra.NRES == rc.NRES && ra.NRES == rd.NRES;
          auto num = [&](const AtomRec& r) { return one_residue ? std::string(5, ' ') : fio::fmt_i(r.NRES, 5); };
          std::string row = fio::fmt("(A5,I5,1X,A5,3(' , ',A5,1X,A),F9.3,1X,A,1X,4A)",
                                     {pad(ra.RESNAM, 3), ra.NRES, pad(ra.NAME, 5), num(rb), pad(rb.NAME, 5), num(rc),
                                      pad(rc.NAME, 5), num(rd), pad(rd.NAME, 5), tau, sigtext, ma, mb, mc, md});
          if (any_code)
            for (const std::string& code : codes) row += "  " + ptext::pad(code.empty() ? "." : code, 7);
          st.io.to_listing(row);
        }
      }
    }
  }
  st.io.to_check(fio::free_line({"Done  Subroutine WRITE_DIHE "}));
}

}  // namespace zerna

namespace zerna {

void showdist(ZernaState& st, const std::string& line_in) {
  st.io.to_check(fio::free_line({"Starting showdist"}));
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  std::string line = line_in.substr(0, std::min<size_t>(132, line_in.size()));
  if (ptext::nbwords(line) == 2) {
    write_dist(st);
    return;
  }
  std::string code;
  const size_t sym = ptext::upper(line).find("SYM");
  if (sym != std::string::npos) {
    fio::ListReader r(sym + 3 < line.size() ? line.substr(sym + 3) : "");
    r >> code;
    code = code.substr(0, std::min<size_t>(9, code.size()));
    line = line.substr(0, sym);
  }
  const bool identity = zgeom::identity_code(code);
  const bool ls = ls_available(st);
  auto rmark = [&st](int a) {
    Vec3 w{};
    std::string m;
    fill_vp_refi(st, a, w, m);
    for (char& ch : m) ch = ch == '+' ? 'r' : '.';
    return m;
  };
  for (const auto& pr : read_pairs(st, line, 2)) {
    const int a1 = pr[0], a2 = pr[1];
    if (a1 == a2 && identity) {
      warning(st, UNIT_LISTING, "", "two atoms are identical: ", ptext::rtrim(line_in));
      return;
    }
    Vec3 v{};
    float d = 0.0f, sig = 0.0f, dd = 0.0f;
    distsym(st, a1, a2, code, v, d);
    Mat3 R{};
    Vec3 t{};
    int status = 0;
    decodesym(st, code, R, t, status);
    const std::string optext = ptext::is_blank(code) ? std::string(25, ' ') : printop(t, R, 25);
    if (ls) {
      if (identity) dist_sig(st, a1, a2, dd, sig);
      else dist_sig_sym(st, a1, a2, code, dd, sig);
      const std::string sigtext = sig > 0.0f ? " +/-" + fio::fmt_f(sig, 7, 5) : std::string(11, ' ');
      st.io.to_listing("SHOW DIST " + fullatom(st, a1) + " & " + fullatom(st, a2) + fio::fmt_f(d, 9, 5) + sigtext +
                       "   " + rmark(a1) + " " + rmark(a2));
    } else {
      st.io.to_listing("SHOW DIST  " + fullatom(st, a1) + "    &    " + fullatom(st, a2) + fio::fmt_f(d, 11, 5));
    }
    if (!identity) st.io.to_listing("2nd atom SYM   " + ptext::pad(code, 9) + "   " + optext + "   ");
  }
  closing_dashes(st);
  st.io.to_check(fio::free_line({"Done showdist"}));
}

}  // namespace zerna
