// WRIT BANK: a refined model written as raw databank entries, one per atom
// (chemical description, geometry, kappas and populations with their
// uncertainties), appended to a result file from which a databank is
// compiled; and the zero shortening of its lines of numbers.
#include <cmath>
#include <fstream>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "Lib/whole_file.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "databank/databank.h"
#include "exports/export_common.h"
#include "geometry/connectivity.h"
#include "geometry/covariance.h"
#include "geometry/geom_state.h"
#include "localaxes/chemstrings.h"
#include "localaxes/chirality.h"
#include "model/atoms.h"
#include "model/axes_view.h"
#include "model/kappa.h"
#include "model/param_vector.h"
#include "modelview/distances.h"
#include "sitesymmetry/volrat.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Builds one record per atom in `st.torva2.WATOTYPE` and prints it as a block of keyword lines, to
// the listing or to a named file. `writebank` first prepares the bond tables, axes and chirality,
// then for each atom fills the record from its neighbours, populations and kappas, and formats it.
// Atoms are taken in ascending order, and a later one may read the record of an earlier one.
// `parameter_su`, `population_su`, `bank_label` and `writer_file_name` stand outside the unnamed
// namespaces, and `writeplms` uses them as well.
std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

}  // namespace

// `position` is 1-based in the parameter vector. The result is 0 without a refinement, for a
// position outside `KIREF` or for one whose entry there is below 1, so a printed zero can mean
// "not refined". Otherwise the propagated value of this single parameter, with weight 1, is
// multiplied by the goodness of fit; a result that is not finite also becomes 0.
float parameter_su(ZernaState& st, int position) {
  if (st.runstatus.IREFI == 0 || position < 1) return 0.0f;
  const auto& kiref = st.refinement.KIREF;
  if (static_cast<size_t>(position) > kiref.size() || kiref[static_cast<size_t>(position - 1)] < 1) return 0.0f;
  const double s = propagate_positions(st, {{position, 1.0}});
  const float v = static_cast<float>(s) * goodness_of_fit(st);
  return std::isfinite(v) ? v : 0.0f;
}

// Pval and the multipoles may come from two different atoms, which lets a caller follow links,
// while the kappas always belong to the set of `atom` itself. Pval sits at offset 10 of its atom
// block and the 36 multipoles at offsets 11 to 46. If the index table does not yet cover three
// coordinates per atom, everything keeps its default.
PopulationSu population_su(ZernaState& st, int atom, int pval_atom, int plm_atom) {
  PopulationSu u;
  if (st.indices.xyz.size() < static_cast<size_t>(3 * st.params.NATOM)) return u;
  u.pop[0] = parameter_su(st, atom_block_start(st, pval_atom) + 10);
  const int b = atom_block_start(st, plm_atom);
  for (int k = 1; k < 37; ++k) u.pop[static_cast<size_t>(k)] = parameter_su(st, b + 10 + k);
  const int s = st.params.ATOME[static_cast<size_t>(atom - 1)].KAPSET;
  if (s >= 1 && static_cast<size_t>(s) <= st.indices.p_kappa1.size()) {
    const int kb = kappa_block_base(st, s);
    u.kappa = parameter_su(st, kb + 1);
    u.kappa_prime = parameter_su(st, kb + 6 + st.params.NKP2);
  }
  return u;
}

// The number is padded to 6 after the underscore, so the name C1 with number 12 gives "C1_12" and
// four blanks.
std::string bank_label(const ZernaState& st, int a) {
  const AtomRec& r = st.params.ATOME[static_cast<size_t>(a - 1)];
  std::string n = std::to_string(r.NRES);
  return rtrim(r.NAME) + "_" + zlib::fit_width(n, 6);
}

std::string clearzero_mult(const std::string& text) {
  const size_t n = std::min<size_t>(zlib::trimmed_length(text), 200);
  std::string w = zlib::fit_width(text, 200);
  for (size_t k = 0; k + 7 <= n; ++k)
    if (w.compare(k, 7, "  0.000") == 0) w.replace(k, 7, "  0.   ");
  for (size_t k = 0; k + 8 <= n; ++k)
    if (w.compare(k, 8, " 0.00000") == 0) w.replace(k, 8, " 0.     ");
  return w;
}

namespace {

// Population and uncertainty lines of one level block.
std::string pops(const std::array<float, 37>& v, size_t from, size_t n) {
  std::string s;
  for (size_t k = from; k < from + n; ++k) s += fio::fmt_f(v[k], 7, 3);
  return s;
}

}  // namespace

std::string writer_file_name(ZernaState& st, const std::string& line) {
  // Two words mean the command alone without a file name; the empty result tells both writers to
  // use the listing.
  if (zlib::nbwords(line) == 2) return std::string();
  // The name as a word of its own: a folder's "/" must not end it.
  return exportx::in_workdir(st, exportx::item(line, 3)).substr(0, 299);
}

void writebank(ZernaState& st, const std::string& line_in) {
  chk(st, " Starting WRITEBANK for database building");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  const std::string line = zlib::fit_width(line_in, 299);
  const std::string path = writer_file_name(st, line);
  const bool to_file = !path.empty();
  if (to_file) {
    lst(st, "Writing DATABANK result file: ");
    lst(st, rtrim(path));
    lst(st, "If the file already exists,  the results are appended at the end of file");
    claim_output(st, path);
  }
  // The results are appended to the older file, which is replaced whole.
  zlib::WholeFile whole;
  std::ofstream file;
  if (to_file) {
    if (!whole.begin(file, path, {}, true))
      errorw(st, 0, " Can not open databank result file:", rtrim(path), whole.why());
    file << "\n \n";
  }
  auto out = [&](const std::string& s) {
    if (to_file) file << s << '\n';
    else lst(st, s);
  };
  lst(st, std::string(18, ' ') + "CHEMAT   AXES   AX   AY   AZ" + "   NEIGH   COMPOUND");
  out(std::string(101, '='));

  const Connectivity& m = molec(st);
  // Filled only while still empty, so a table already built by an earlier command is reused.
  if (st.bondsmol.molec_nodis.natoms_ext == 0) modif_bonds(st, st.bondsmol.molec_nodis);
  ZernaAxes axes(st);
  AxesContext& cx = axes.cx();
  if (st.axes.chirality_set == 0) set_chirality(cx, st.params.NATOM);
  const int natom = st.params.NATOM;
  Torva2& b = st.torva2;
  // Clears the records of any previous run. An atom passed over in the loop keeps its default
  // record.
  b.WATOTYPE.assign(static_cast<size_t>(natom), BankAtomType());
  connectivity_clone(st.bondsmol.molec_virt, st.bondsmol.molec_nodis);
  const std::string parname = rtrim(st.filenames.PARFILE_BARE);

  for (int i = 1; i <= natom; ++i) {
    AtomRec a = st.params.ATOME[static_cast<size_t>(i - 1)];
    // Both the valence and the multipole populations are tied to the same atom, so no entry is
    // written for this one. An atom with only one link, or with links to two different atoms,
    // still gets its entry and names them in CONVAL and CONPLM.
    if (a.MLINK != 0 && a.VLINK == a.MLINK) continue;
    BankAtomType& w = b.WATOTYPE[static_cast<size_t>(i - 1)];
    bonds_modif_virt(st, i, st.bondsmol.molec_virt);
    auto chem_of = [&](int n) {
      // Axis and neighbour numbers may lie outside 1 to `natom`; those give "?" instead of an
      // access beyond the atom list. The fixed width of 4 is what later comparisons such as "O   "
      // rely on.
      return n >= 1 && n <= natom ? zlib::fit_width(st.params.ATOME[static_cast<size_t>(n - 1)].CHEM, 4)
                                  : std::string("?   ");
    };
    w.atype_name = zlib::fit_width(bank_label(st, i), 10);
    w.chemat = zlib::fit_width(a.CHEM, 4);
    w.axes = zlib::fit_width(a.AXTYPE, 3);
    w.ax = chem_of(a.AXAT[0]);
    w.ay = chem_of(a.AXAT[1]);
    if (a.AXAT[2] != 0) w.az = chem_of(a.AXAT[2]);
    w.symplm = zlib::fit_width(a.SITESYM, 8);
    if (a.VLINK >= 1 && a.VLINK <= natom) w.conval = zlib::fit_width(bank_label(st, a.VLINK), 10);
    if (a.MLINK >= 1 && a.MLINK <= natom) w.conplm = zlib::fit_width(bank_label(st, a.MLINK), 10);
    const int kfirst = findkatom(st, a.KAPSET);
    // Set only when another atom stands first for this kappa set; otherwise the default dash
    // stays, and the kappa uncertainties below depend on it.
    if (kfirst >= 1 && kfirst != i) w.conkap = zlib::fit_width(bank_label(st, kfirst), 10);
    // Counted in the table with virtual-site changes, whereas the neighbour list below comes from
    // `m`; NBOND may therefore differ from the number of distances printed.
    w.nbond = bond_count(st.bondsmol.molec_virt, i);

    const int n = std::min(bond_count(m, i), kMaxBonds);
    std::vector<int> nb(static_cast<size_t>(n));
    std::string neigh = " ";
    for (int j = 1; j <= n; ++j) {
      nb[static_cast<size_t>(j - 1)] = bond_partner(m, i, j);
      w.neigh[static_cast<size_t>(j - 1)] = zlib::fit_width(element_symbol(partner_z(m, i, j)), 12);
      // The ATOM line names at most four neighbours, while the record and the DIST line go on
      // beyond them.
      if (j <= 4) neigh += rtrim(w.neigh[static_cast<size_t>(j - 1)]);
    }
    neigh = zlib::fit_width(neigh, 12);
    const std::string ring = " 0" + std::string(14, ' ');
    const std::string own = rtrim(w.chemat);

    std::string dtext(0, ' ');
    for (int j = 0; j < n; ++j) {
      const float d = dist_nowarn(cx, i, nb[static_cast<size_t>(j)]);
      w.dist[static_cast<size_t>(j)] = d;
      // Text is cut at 100 characters but `w.dist` keeps every value. With one-letter elements a
      // piece takes 3 + 3 + 7 = 13 characters, so seven fit whole.
      dtext = (rtrim(dtext) + "   " + own + "-" + rtrim(w.neigh[static_cast<size_t>(j)]) + fio::fmt_f(d, 7, 3))
                  .substr(0, 100);
    }
    std::string atext;
    size_t na = 0;
    if (n >= 2) {
      // Every pair is taken once with the atom in the middle: four neighbours give six angles, in
      // the order 1-2, 1-3, 1-4, 2-3, 2-4, 3-4. Pairs beyond the size of `w.angl` are still
      // offered to the text.
      for (int j1 = 0; j1 < n - 1; ++j1)
        for (int j2 = j1 + 1; j2 < n; ++j2) {
          const float g = angle_nowarn(cx, nb[static_cast<size_t>(j1)], i, nb[static_cast<size_t>(j2)]);
          if (na < w.angl.size()) w.angl[na++] = g;
          atext = (rtrim(atext) + "   " + rtrim(w.neigh[static_cast<size_t>(j1)]) + "-" + own + "-" +
                   rtrim(w.neigh[static_cast<size_t>(j2)]) + fio::fmt_f(g, 7, 1))
                      .substr(0, 100);
        }
    }
    // With a single neighbour the pair loop above gives no angle, so one is measured at the parent
    // atom towards another site listed on it. Only O and S parents qualify. Slot 0 of `w.angl` is
    // still free because that loop did not run.
    if ((w.chemat == "Q   " || w.chemat == "Lp  ") && n == 1) {
      const int pe = nb[0];
      const int pa = unique_atom(st, pe);
      const std::string pc = chem_of(pa);
      const int nq = has_entry(m, pe) ? m.nbond_q[static_cast<size_t>(pe - 1)] : 0;
      if ((pc == "O   " || pc == "S   ") && nq > 0) {
        int q = 0;
        for (int k = 1; k <= nq && q == 0; ++k) {
          const int c = m.bonq_vir[static_cast<size_t>(pe - 1)][static_cast<size_t>(k - 1)];
          // The first listed site other than the atom itself that does not have exactly two bonds
          // is taken.
          if (c != i && bond_count(m, c) != 2) q = c;
        }
        // Without another lone pair or terminal site the last listed one.
        if (q == 0) q = m.bonq_vir[static_cast<size_t>(pe - 1)][static_cast<size_t>(nq - 1)];
        const float g = angle_nowarn(cx, i, pe, q);
        w.angl[0] = g;
        atext = (rtrim(atext) + "   " + own + "-" + rtrim(pc) + "-" + rtrim(chem_of(unique_atom(st, q))) +
                 fio::fmt_f(g, 7, 1))
                    .substr(0, 100);
      }
    }
    std::string vtext = "-     ";
    if (n == 3 || n == 4) {
      // With three neighbours the atom itself is the apex; with four, the fourth neighbour takes
      // its place over the first three. Other counts leave the dash in CHIV.
      const float v = n == 3 ? volrat(cx, i, {nb[0], nb[1], nb[2]}) : volrat(cx, nb[3], {nb[0], nb[1], nb[2]});
      w.chiv = v;
      vtext = zlib::fit_width(fio::fmt_f(v, 5, 3), 6);
    }
    std::string chir = a.CHIRAL.empty() ? " " : a.CHIRAL.substr(0, 1);
    const char f = zlib::fit_width(a.AXTYPE, 3)[0];
    std::string ax_noblank = rtrim(zlib::fit_width(a.AXTYPE, 3));
    // Leading blanks go too, so " XY" is passed on as "XY". The test for an empty name comes first
    // because a blank axis type leaves no character to look at.
    if (!ax_noblank.empty() && ax_noblank[0] == ' ') ax_noblank = ax_noblank.substr(ax_noblank.find_first_not_of(' '));
    std::array<float, 37> pop = populations_per_atom(st, i);  // Pval, then PLM
    auto invert = [&](const char* from, const char* to) {
      // The offset of 2 leaves Pval and the first multipole untouched. Only the local copy `pop`
      // changes, so the model keeps its values, and the uncertainties need no change because a
      // reversed sign does not alter them.
      chiral_inverse_mul(ax_noblank, pop.data() + 2);
      chk(st, std::string("Chirality change: \"") + from + "\" => \"" + to + "\"   Some multipoles inverted for atom   " +
                  w.atype_name + "  " + zlib::fit_width(a.AXTYPE, 3));
      chir = to;
    };
    // Brings the entry to the sign expected for its axis type: a first letter b or blank turns "-"
    // into "+", and n or "-" turns "+" into "-". The populations must change together with the
    // sign, or the entry would describe the mirror image. An atom without a sign is written as
    // "0".
    if (chir == "-" && (f == 'b' || f == ' ')) invert("-", "+");
    else if (chir == "+" && (f == 'n' || f == '-')) invert("+", "-");
    else if (chir == " ") chir = "0";
    w.chir = chir;
    const std::string disor = a.OCC < 1.0f ? "DISOR" : "     ";

    // This first string only serves the test below; both branches replace it. For O_C_O, Q_O and
    // H_O the final string is built from `molec_nodis` with an empty filter instead of "CH".
    std::string s = bfs_chemstring(cx, i, 2, 1, "CH", &st.bondsmol.molec_virt);
    const std::string s60 = zlib::fit_width(s, 60);
    if (rtrim(s60) == "O_C_O" || rtrim(s60) == "Q_O" || rtrim(s60) == "H_O")
      s = bfs_chemstring(cx, i, 3, 1, "", &st.bondsmol.molec_nodis);
    else
      s = bfs_chemstring(cx, i, 3, 1, "CH", &st.bondsmol.molec_virt);
    w.bfs_string = zlib::fit_width(rtrim(s), 60);
    w.dfs_string = zlib::fit_width(dfs_chemstring(cx, i, 3, 1, &st.bondsmol.molec_virt), 150);

    const PopulationSu su0 = population_su(st, i, i, i);
    const float scale = population_scale(a.OCC, a.MULT, 0.001f);
    std::array<float, 37> sig{};
    // Uncertainties get the factor for occupancy and multiplicity so that they refer to one atom,
    // as the populations do. The first 26 suffice, since the highest block printed ends at index
    // 17 + 9 - 1 = 25.
    for (size_t k = 0; k < 26; ++k) sig[k] = su0.pop[k] * scale;

    const int lev = a.MLEVEL;
    const int s_k = a.KAPSET;
    // An atom without a valid kappa set is written with kappas of 1, which means no contraction or
    // expansion.
    const float kp1 = s_k >= 1 && s_k <= st.params.NKAPPA ? st.params.KAPA1[static_cast<size_t>(s_k - 1)][0] : 1.0f;
    const float kp2 = s_k >= 1 && s_k <= st.params.NKAPPA ? st.params.KAPA2[static_cast<size_t>(s_k - 1)][0] : 1.0f;
    std::string pl[4], ul[4];
    if (lev >= 1 && lev <= 5) {
      // Level 1 prints Pval and one multipole, higher levels also the three that follow. The
      // blocks then start at 5, 10 and 17 with 5, 7 and 9 values. A level outside 1 to 5 leaves
      // all of them empty.
      const size_t n1 = lev == 1 ? 2 : 5;
      pl[0] = "KMD     " + fio::fmt_f(kp1, 8, 5) + fio::fmt_f(kp2, 8, 5) + pops(pop, 0, n1);
      ul[0] = pops(sig, 0, n1);
      if (lev >= 3) {
        pl[1] = "QUA     " + std::string(16, ' ') + pops(pop, 5, 5);
        ul[1] = pops(sig, 5, 5);
      }
      if (lev >= 4) {
        pl[2] = "OCT     " + std::string(2, ' ') + pops(pop, 10, 7);
        ul[2] = pops(sig, 10, 7);
      }
      if (lev >= 5) {
        pl[3] = "HEX     " + std::string(2, ' ') + pops(pop, 17, 9);
        ul[3] = pops(sig, 17, 9);
      }
    }
    const bool first_of_set = w.conkap == "-         ";
    // The uncertainties of a shared kappa set appear once, at the atom without a CONKAP name; the
    // others print zeros and refer to that atom.
    std::string kfield = fio::fmt_f(first_of_set ? su0.kappa : 0.0f, 8, 5) +
                         fio::fmt_f(first_of_set ? su0.kappa_prime : 0.0f, 8, 5);
    // Cuts the 200-wide result back to the length the text had, so the uncertainty fields appended
    // later start in their proper columns.
    auto shorten = [](std::string& t) { t = clearzero_mult(t).substr(0, std::max<size_t>(t.size(), 0)); };
    shorten(pl[0]);
    shorten(ul[0]);
    for (int k = 1; k < 4; ++k)
      if (!zlib::is_blank_text(pl[k])) {
        shorten(pl[k]);
        shorten(ul[k]);
      }
    shorten(kfield);

    // Torsion of a charge site on a carboxylate-like oxygen.
    std::string dihe;
    if (w.chemat == "Q   " && n == 1) {
      const int x = unique_atom(st, nb[0]);
      // The string of `x` exists only if its record was filled earlier in this loop, hence the
      // demand that it come before `i`.
      if (x >= 1 && x < i) {
        std::string t = b.WATOTYPE[static_cast<size_t>(x - 1)].bfs_string;
        if (t.size() >= 3) {
          const char c = t[2];
          // Masking the third character lets one comparison accept any one-letter central element:
          // "O_C_O" becomes "O_X_O". The letter kept in `c` goes into the label, giving LP-O-C-O.
          t[2] = 'X';
          const bool ok = t.compare(0, 5, "O_X_O") == 0 || t.compare(0, 6, "O_X_NO") == 0 ||
                          t.compare(0, 6, "O_X_SO") == 0 || t.compare(0, 6, "O_X_PO") == 0;
          if (ok && bond_count(m, x) >= 1) {
            const int y = unique_atom(st, bond_partner(m, x, 1));
            auto partner = [&](int k) { return unique_atom(st, bond_partner(m, y, k)); };
            // Looks for the oxygen at the other end: first a neighbour of `y` that is not `x`,
            // then the third and fourth if that one is no oxygen.
            int z = partner(1) == x ? partner(2) : partner(1);
            if (chem_of(z) != "O   ") z = partner(3);
            if (chem_of(z) != "O   ") z = partner(4);
            if (y >= 1 && z >= 1) {
              const float tau = get_dihe(st, i, x, y, z);
              dihe = "DIHE     LP-O-" + std::string(1, c) + "-O" + fio::fmt_f(std::round(tau), 7, 0);
            }
          }
        }
      }
    }

    out(rtrim("ATOM     " + w.atype_name + " " + w.chemat + "   " + w.axes + "    " + w.ax + " " + w.ay + " " + w.az +
              " " + neigh + parname));
    out("STRINGS  " + rtrim(w.bfs_string) + "   " + rtrim(w.dfs_string));
    out(rtrim("NBOND    " + fio::fmt_i(w.nbond, 1) + "   CYCL " + ring.substr(0, 8) + "   CHIV  " + vtext +
              "   CHIR  " + w.chir + "   " + disor));
    out(rtrim("SYMPLM   " + w.symplm + "   CONVAL  " + w.conval + "   CONPLM  " + w.conplm + "   CONKAP  " + w.conkap));
    out(rtrim("DIST  " + zlib::fit_width(dtext, 100)));
    out(rtrim("ANGL  " + zlib::fit_width(atext, 100)));
    if (!dihe.empty()) out(dihe);
    out(rtrim(pl[0]));
    // The keyword with its blank is 8 wide and the kappa field 16, as on the KMD line, so each
    // uncertainty stands below its value. The other ESD lines repeat the blanks of their value
    // lines for the same reason.
    out(rtrim("KMD_ESD " + zlib::fit_width(kfield, 16) + rtrim(ul[0])));
    if (lev >= 3 && lev <= 5) {
      out(rtrim(pl[1]));
      out(rtrim("QUA_ESD " + std::string(16, ' ') + rtrim(ul[1])));
    }
    if (lev >= 4 && lev <= 5) {
      out(rtrim(pl[2]));
      out(rtrim("OCT_ESD " + std::string(2, ' ') + rtrim(ul[2])));
    }
    if (lev == 5) {
      out(rtrim(pl[3]));
      out(rtrim("HEX_ESD " + std::string(2, ' ') + rtrim(ul[3])));
    }
    out(std::string(101, '='));
  }
  if (to_file) {
    // The stream is handed back for the commit, which must come after the last entry.
    if (!whole.commit(file)) errorw(st, 0, " Can not write databank result file:", rtrim(path), whole.why());
  }
  chk(st, "Done  WRITEBANK ");
  chk(st, "");
}

}  // namespace zerna
