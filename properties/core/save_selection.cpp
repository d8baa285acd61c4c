// SELE SAVE: the selected atoms and dummies of the model written as a new
// parameter file, made self-consistent: axis atoms that are not saved are
// replaced by dummies or capping hydrogens at the same places, kappa sets
// are renumbered, and every saved atom keeps the local frame it has in the
// full model.
#include <cmath>
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/model/cell.h"
#include "properties/model/symmetry.h"
#include "properties/model/xyz_writer.h"

namespace vzerna {

namespace {

// Levels 1 to 7 map to the seven words, so 3 gives "QUA". Zero, a negative level or one above 7
// gives "MON" instead of indexing outside the table.
const char* level_word(int npol) {
  static const char* const kWords[] = {"MON", "DIP", "QUA", "OCT", "HEX", "32P", "64P"};
  return npol >= 1 && npol <= 7 ? kWords[npol - 1] : "MON";
}

// A fixed field that never runs into the previous one.
std::string field(const std::string& s) { return !s.empty() && s[0] != ' ' ? " " + s : s; }
// Formats one number and guarantees a leading blank, so that two fields written side by side stay
// separable. A value that fills its width makes the field one column wider: 100 in width 7 with 3
// decimals is "100.000" and comes out as " 100.000", eight columns. clearzero also relies on this
// blank between fields.
std::string f(double v, int w, int d) { return field(fio::fmt_f(v, w, d)); }

// Writes the populations from..to, numbered from 1 with both ends included, in fields of at least
// w columns. The range must lie inside a.pa; the callers here go up to 50.
std::string pops(const AtomType& a, int from, int to, int w) {
  std::string s;
  for (int k = from; k <= to; ++k) s += f(a.pa[static_cast<size_t>(k - 1)], w, 3);
  return s;
}

// Reference to saved atom j from an atom of residue r.
std::string atom_ref(const Molecule& m, int j, int r) {
  // The number of the residue is put in front only when it differs from r: atom CA of residue 12
  // is "CA" seen from residue 12 and "12_CA" seen from residue 13.
  const AtomType& a = m.atom[static_cast<size_t>(j - 1)];
  const std::string name = vt::trim(a.atom);
  return a.nres == r ? name : std::to_string(a.nres) + "_" + name;
}

// The number a counts from 1. Zero and the numbers above natm, which stand for dummies, give false
// here, so a caller may pass any axis number once its sign is removed.
bool atom_selected(const Molecule& m, int a) { return a >= 1 && a <= m.natm && m.maskatom[static_cast<size_t>(a - 1)]; }

// Together with axis_number this turns the three separate axis members into an index k of 0, 1 or
// 2, so that finddummy can loop over the axes. Any other k reads the third axis.
const std::string& axis_code(const AtomType& a, int k) { return k == 0 ? a.isymx : k == 1 ? a.isymy : a.isymz; }
int axis_number(const AtomType& a, int k) { return k == 0 ? a.nax : k == 1 ? a.nay : a.naz; }

}  // namespace

// Shortens zeros without moving a column, because every replacement is as long as the text it
// replaces. " 0.000000" becomes " 0." followed by blanks, and with mode 1 " -0.125" becomes "
// -.125". Callers trim the right end afterwards, which is where the blanks of a final zero
// disappear.
std::string clearzero(std::string line, int mode) {
  size_t n = vt::rtrim(line).size();
  line.resize(std::max(line.size(), n));
  for (size_t p = 0; p < n; ++p) {
    if (p + 9 <= n && line.compare(p, 9, " 0.000000") == 0) {
      // Ten characters are replaced although nine were matched; the tenth is the leading blank of
      // the next field, which f() provides. At the end of the line only nine remain, and the
      // length is cut so that the line does not grow.
      const size_t len = std::min<size_t>(10, n - p);
      line.replace(p, len, std::string(" 0.       ").substr(0, len));
    }
    // The blank after the zero is part of the match, so a three-decimal zero that ends the line
    // keeps its digits: "  1.000  0.000" is left unchanged.
    if (p + 7 <= n && line.compare(p, 7, " 0.000 ") == 0) line.replace(p, 7, " 0.    ");
  }
  if (mode == 1) {
    n = vt::rtrim(line).size();
    for (size_t p = 0; p + 3 <= n; ++p)
      if (line.compare(p, 3, "-0.") == 0) line.replace(p, 3, " -.");
  }
  return line;
}

// Builds the axis reference as sign, name or number, then symmetry code. Dummies are numbered
// after the saved atoms and the added hydrogens: with 20 saved atoms, 3 hydrogens and dummy 2 the
// text is "25", or "-25_SYM2" when the axis is negative and its code is 2. An unresolved axis is a
// bare "0", without sign or code.
std::string axis_ref_text(const AxisRef& r, int nsaved, int nhydrogen) {
  std::string t;
  switch (r.kind) {
    case AxisRef::kNone: return "0";
    case AxisRef::kAtom:
    case AxisRef::kHydrogen: t = r.text; break;
    case AxisRef::kDummy: t = std::to_string(nsaved + nhydrogen + r.dummy); break;
  }
  if (r.negative) t = "-" + t;
  if (!vt::blank(r.code)) t += "_SYM" + vt::trim(r.code);
  return t;
}

// Fills out.axes with one entry per atom of the full model, indexed by the old atom number, and
// leaves the entries of unsaved atoms untouched. Each axis takes the first source that fits: a
// saved atom, a dummy already made, a hydrogen already made, then a new record. Axis numbers must
// be zero or, without their sign, at most natm + ndum, since they index the model directly.
void finddummy(VZernaState& st, const Molecule& m, int nsel_atoms, bool capping, SavedFragment& out) {
  chk(st, " start finddummy ");
  out = SavedFragment();
  out.axes.assign(static_cast<size_t>(m.natm), {});
  // Source of each new dummy: the common number it stands for and the code
  // already applied to its position.
  std::vector<std::pair<int, std::string>> dsrc;
  // The entries of dsrc and hsrc run parallel to out.dummies and out.hydrogens and are added at
  // the same moments. An index found in one is used for the other, so a record added without its
  // source would shift every later reference.
  std::vector<std::pair<int, std::string>> hsrc;

  chk(st, " search dummy in the selection ");
  for (int k = 0; k < m.ndum; ++k) {
    if (!m.maskdum[static_cast<size_t>(k)]) continue;
    DummyType d = m.dummy[static_cast<size_t>(k)];
    d.txt.clear();
    out.dummies.push_back(d);
    // A dummy's common number follows the atoms: with natm 20, the dummy at k = 1 is number 22.
    // The empty code says that its position is the stored one, with no symmetry operation applied.
    dsrc.emplace_back(m.natm + k + 1, "");
    ++out.ndumsel;
  }
  chk_free(st, {" ndumsel ", out.ndumsel});

  // Position of the axis point: atom or dummy a moved by its code.
  auto point = [&](int a, const std::string& code) {
    const Vec3 x = a <= m.natm ? m.atom[static_cast<size_t>(a - 1)].xyz : m.dummy[static_cast<size_t>(a - m.natm - 1)].xyz;
    if (vt::blank(code)) return x;
    Vec3 y{};
    sym_xyz(st, x, code, y);
    return y;
  };

  chk(st, " search dummy or H-atom to replace atomx/atomy if necessary ");
  for (int i = 1; i <= m.natm; ++i) {
    if (!m.maskatom[static_cast<size_t>(i - 1)]) continue;
    const AtomType& at = m.atom[static_cast<size_t>(i - 1)];
    // Only a frame whose sign character is '3' has a third axis. For the others refs[2] is not
    // filled here, and saveselection does not write it.
    const int naxes = at.axsgn == '3' ? 3 : 2;
    auto& refs = out.axes[static_cast<size_t>(i - 1)];
    std::array<bool, 3> done{};
    std::array<int, 3> a{};
    std::array<std::string, 3> code;
    for (int k = 0; k < naxes; ++k) {
      const int n = axis_number(at, k);
      a[k] = std::abs(n);
      code[k] = vt::trim(axis_code(at, k));
      refs[k].negative = n < 0;
      if (n == 0) done[k] = true;  // unresolved in the model: kept unresolved
    }
    // Saved atoms.
    for (int k = 0; k < naxes; ++k) {
      // A saved atom stays the reference itself, so its symmetry code has to be kept with it; the
      // reader still needs the code to reach the axis point.
      if (done[k] || !atom_selected(m, a[k])) continue;
      refs[k].kind = AxisRef::kAtom;
      refs[k].text = atom_ref(m, a[k], at.nres);
      refs[k].code = code[k];
      done[k] = true;
    }
    // Dummies made before: one at the very point, else the untransformed one
    // with the code kept.
    for (int k = 0; k < naxes; ++k) {
      if (done[k]) continue;
      // Pass 0 looks for a dummy already placed at the transformed point and drops the code,
      // because applying it again would move the point twice. Pass 1 accepts the untransformed
      // dummy and keeps the code. With an empty code both passes look for the same entry.
      for (int pass = 0; pass < 2 && !done[k]; ++pass) {
        for (size_t d = 0; d < dsrc.size(); ++d) {
          if (dsrc[d].first != a[k] || dsrc[d].second != (pass == 0 ? code[k] : std::string())) continue;
          refs[k].kind = AxisRef::kDummy;
          refs[k].dummy = static_cast<int>(d) + 1;
          refs[k].code = pass == 0 ? std::string() : code[k];
          done[k] = true;
          chk(st, std::string(k == 0 ? "atomx" : k == 1 ? "atomy" : "atomz") + " is an existing dummy atom ");
          break;
        }
      }
    }
    // Hydrogens made before at the same point.
    for (int k = 0; k < naxes; ++k) {
      // Hydrogens stand in for atoms only, so an axis that points at a dummy skips this search and
      // gets a dummy record below.
      if (done[k] || a[k] > m.natm) continue;
      for (size_t h = 0; h < hsrc.size(); ++h) {
        if (hsrc[h].first != a[k] || hsrc[h].second != code[k]) continue;
        refs[k].kind = AxisRef::kHydrogen;
        // A hydrogen made for an atom of another residue is named with its
        // residue, as the readers look bare names up in the atom's residue.
        const HydrogenType& hy = out.hydrogens[h];
        refs[k].text = hy.nres == at.nres ? hy.name : std::to_string(hy.nres) + "_" + hy.name;
        done[k] = true;
        chk(st, std::string(k == 0 ? "atomx" : k == 1 ? "atomy" : "atomz") + " is an existing H-atom ");
        break;
      }
    }
    // New records, at the axis point itself (its code applied).
    for (int k = 0; k < naxes; ++k) {
      if (done[k]) continue;
      const Vec3 x = point(a[k], code[k]);
      // A dummy is made when the source is itself a dummy or when capping was declined; otherwise
      // a hydrogen is made. Both are placed at the transformed position, which is why the new
      // reference carries no code.
      if (a[k] > m.natm || !capping) {
        DummyType d;
        d.xyz = x;
        if (a[k] > m.natm) {
          d.name = m.dummy[static_cast<size_t>(a[k] - m.natm - 1)].name;
        } else {
          d.name = "D" + vt::head(vt::trim(m.atom[static_cast<size_t>(a[k] - 1)].atom), 4);
          const char letter = k == 0 ? at.atax1 : k == 1 ? at.atax2 : at.axsgn;
          d.txt = vt::head("Dir" + std::string(1, letter) + " of " + vt::trim(at.atom) + " " + vt::pad(at.amino, 3) +
                               " (" + vt::trim(fullatom(st, a[k])) + ")",
                           50);
        }
        out.dummies.push_back(d);
        dsrc.emplace_back(a[k], code[k]);
        refs[k].kind = AxisRef::kDummy;
        refs[k].dummy = static_cast<int>(out.dummies.size());
        chk(st, std::string(k == 0 ? "atomx" : k == 1 ? "atomy" : "atomz") + " is a dummy atom ");
      } else {
        HydrogenType h;
        // Names run H9001, H9002 and so on in order of creation, which fills the five columns of
        // the name field up to H9999.
        h.name = "H" + std::to_string(9000 + static_cast<int>(out.hydrogens.size()) + 1);
        h.xyz = x;
        h.amino = at.amino;
        h.nres = at.nres;
        // The hydrogen takes the residue of the saved atom it was made for, so its first axis atom
        // can be given by its bare name.
        h.atomx = vt::trim(at.atom);
        // Second axis atom of the hydrogen: the nearest saved atom before i,
        // else after i (filled below when there is none).
        for (int j = i - 1; j >= 1 && h.atomy.empty(); --j)
          if (atom_selected(m, j)) h.atomy = atom_ref(m, j, at.nres);
        for (int j = i + 1; j <= m.natm && h.atomy.empty(); ++j)
          if (atom_selected(m, j)) h.atomy = atom_ref(m, j, at.nres);
        out.hydrogens.push_back(h);
        hsrc.emplace_back(a[k], code[k]);
        refs[k].kind = AxisRef::kHydrogen;
        refs[k].text = h.name;
        chk(st, std::string(k == 0 ? "atomx" : k == 1 ? "atomy" : "atomz") + " is a new H-atom ");
      }
      done[k] = true;
    }
    (void)nsel_atoms;
  }
  // A hydrogen beside a lone saved atom takes another hydrogen (or a dummy)
  // as its second axis atom, so that its axes line stays readable.
  for (size_t h = 0; h < out.hydrogens.size(); ++h) {
    // Reached only when no other atom is saved, so all the hydrogens belong to one residue and
    // bare names are enough. The first takes the second and the others take the first, so none
    // refers to itself. The marker "#dummy1" stands for a number that depends on the final counts;
    // saveselection replaces it.
    if (!out.hydrogens[h].atomy.empty()) continue;
    if (out.hydrogens.size() > 1)
      out.hydrogens[h].atomy = out.hydrogens[h == 0 ? 1 : 0].name;
    else if (!out.dummies.empty())
      out.hydrogens[h].atomy = "#dummy1";
  }
  chk_free(st, {" number of dummy atom :", static_cast<int>(out.dummies.size())});
  chk_free(st, {" number of dummy atom in the selection ", out.ndumsel});
  chk_free(st, {" number of H-atom :", static_cast<int>(out.hydrogens.size())});
  chk(st, " end finddummy ");
}

// Writes the blocks in the order cell, symmetry, dummies, kappa sets, atoms, hydrogens. The masks
// of m must be set beforehand. finddummy has to run before the DUMMY block, because the dummy
// numbers, the kappa count and the atom count all include the hydrogens it creates.
void saveselection(VZernaState& st, Molecule& m) {
  chk(st, " start saveselection ");
  int S = 0;
  for (char c : m.maskatom) S += c ? 1 : 0;

  std::string ans;
  askanswer_char(st, ans, 1, "Y", true, "  Add H-atoms on the selection limits (for peptide) ? [Y]/N ",
                 "  Your choice : ", 1, {"Y", "N"});
  const bool capping = vt::trim(ans) != "N";

  std::fstream out;
  std::string cur = st.filemodule.paramfil;
  std::string name = file_increment(st, cur);
  askopenfile(st, 0, out, name, "  New Params File Name ? ", "new", true);
  for (Stream s : {Stream::console, Stream::listing}) {
    std::ostream& o = stream_of(st, s);
    o << '\n' << "Params are written in the new param file : " << name << '\n' << '\n';
  }

  out << "! ZERNA.3 " << std::string(5, ' ') << zlib::printdatim() << "  " << name << '\n';
  out << '\n' << '\n' << vt::trim(st.cellmodule.cellline) << '\n' << '\n';
  const int ncards = get_independant_nsym(st, m);
  out << "SYMM" << fio::fmt_i(ncards, 5) << "  " << m.cell_mode << "   " << (m.centro ? "CENTRO" : "      ") << '\n';
  for (int c = 0; c < ncards; ++c) out << vt::trim(m.symmcards[static_cast<size_t>(c)]) << '\n';
  if (m.neqsym > 0) {
    out << '\n' << "EQUIV  ";
    // Twelve fields of 10 as before; more codes go each in its own width, so
    // that the line stays within what the reader takes.
    const size_t n = m.equiv_ortep_sym.size();
    // With 3 codes the loop still runs to 12 and the nine missing ones are written as blank
    // fields. With 15 codes it runs to 15 and each is written trimmed, so the index stays inside
    // the list in both cases.
    for (size_t k = 0; k < std::max<size_t>(n, 12); ++k)
      out << (n <= 12 ? vt::pad(k < n ? m.equiv_ortep_sym[k] : "", 10) : vt::trim(m.equiv_ortep_sym[k])) << ' ';
    out << '\n';
  }
  for (const auto& l : m.scline) out << '\n' << vt::pad(l, 80) << '\n';

  SavedFragment frag;
  finddummy(st, m, S, capping, frag);
  const int H = static_cast<int>(frag.hydrogens.size());
  const int ndum = static_cast<int>(frag.dummies.size());

  out << '\n' << "DUMMY" << fio::fmt_i(ndum, 5) << '\n';
  for (int k = 0; k < ndum; ++k) {
    const DummyType& d = frag.dummies[static_cast<size_t>(k)];
    // Dummies are numbered after every atom record, the capping hydrogens
    // included, as the parameter-file readers number them.
    out << "DUMY " << f(d.xyz[0], 9, 5) << f(d.xyz[1], 9, 5) << f(d.xyz[2], 9, 5) << "   " << vt::pad(d.name, 5)
        << fio::fmt_i(S + H + k + 1, 6) << "   " << "! " << vt::trim(d.txt) << '\n';
  }

  std::vector<KapType> kaps;
  int K = 0;
  findkappa(st, kaps, K, m);
  const bool level = m.kap2level != 1;
  // The word LEVEL in the header and the number of kap2 columns go together: seven columns with
  // it, one without. The hydrogen sets below use the same nkp, so that all lines of the block have
  // the same shape.
  const int nkp = level ? 7 : 1;
  // Each added hydrogen gets a set of its own after the K sets of the saved atoms. With K = 4 and
  // H = 2 the header says 6 and the hydrogens use K5 and K6.
  out << '\n' << "KAPPA" << fio::fmt_i(K + H, 5) << (level ? "  LEVEL" : "") << '\n';
  for (int j = 0; j < K; ++j) {
    const KapType& k = kaps[static_cast<size_t>(j)];
    std::string s;
    if (k.ell) {
      s = "E";
      for (double v : k.kel) s += f(v, 10, 6);
    } else {
      s = f(k.kap1, 10, 6);
    }
    for (int q = 0; q < nkp; ++q) s += f(k.kap2[static_cast<size_t>(q)], 10, 6);
    out << s << std::string(9, ' ') << "!  #" << vt::trim(k.txt) << '\n';
    chk_free(st, {"flag newkappa ", k.num});
  }
  for (int h = 1; h <= H; ++h) {
    const HydrogenType& hy = frag.hydrogens[static_cast<size_t>(h - 1)];
    std::string s = f(1.0, 10, 6);
    for (int q = 0; q < nkp; ++q) s += f(1.0, 10, 6);
    out << s << std::string(9, ' ') << "!  #" << fio::fmt_i(K + h, 3) << "   " << vt::pad(hy.name, 5) << " "
        << vt::pad(hy.amino, 3) << fio::fmt_i(hy.nres, 4) << '\n';
  }

  // Pads short references to 12 columns but leaves longer ones whole; the line then grows instead
  // of losing part of a residue number or symmetry code.
  auto ref_field = [](const std::string& t) { return t.size() < 12 ? vt::pad(t, 12) : t; };
  out << '\n' << "ATOMS" << fio::fmt_i(S + H, 5) << '\n';
  int n = 0;
  for (int i = 1; i <= m.natm; ++i) {
    if (!m.maskatom[static_cast<size_t>(i - 1)]) continue;
    ++n;
    const AtomType& a = m.atom[static_cast<size_t>(i - 1)];
    out << '\n'
        << "ATOM" << fio::fmt_i(n, 6) << "  " << vt::pad(a.atom, 5) << " " << vt::pad(a.amino, 3) << fio::fmt_i(a.nres, 5)
        << f(a.xyz[0], 10, 6) << f(a.xyz[1], 10, 6) << f(a.xyz[2], 10, 6) << " " << f(a.occ, 7, 4)
        << fio::fmt_i(static_cast<long long>(std::trunc(a.amu)), 2) << " " << vt::pad(a.chemat, 4) << '\n';
    // Translates the atom's old kappa number into the new one by searching for the set with the
    // same oldnfk. If none matches, the atom is given K1.
    int j = 0;
    while (j < K && kaps[static_cast<size_t>(j)].oldnfk != a.nfk) ++j;
    const std::string label = vt::pad("K" + std::to_string(j < K ? kaps[static_cast<size_t>(j)].num : 1), 4);
    chk(st, "atomx/y/i in saveselection " + fio::fmt_i(i, 5));
    const auto& refs = frag.axes[static_cast<size_t>(i - 1)];
    std::string axes = std::string(1, a.axsgn) + a.atax1 + a.atax2 + "  " +
                       ref_field(axis_ref_text(refs[0], S, H)) + "   " + ref_field(axis_ref_text(refs[1], S, H));
    if (a.axsgn == '3') axes += "   " + ref_field(axis_ref_text(refs[2], S, H));
    out << axes << "  " << (a.core_only ? "COR" : level_word(a.npol)) << "  " << label << "  V0  M0  Q0" << '\n';
    std::string u;
    if (a.jtf == 2) {
      u = "UANI";
      for (double b : a.beta) u += f(b, 10, 6);
    } else {
      u = "UISO" + f(a.beta[0], 10, 6);
    }
    out << vt::rtrim(clearzero(u, 1)) << '\n';
    const int lev = std::clamp(a.npol, 1, 7);
    // The first line holds 2, 5 or 10 populations, and each level from 4 up adds a line of 7, 9,
    // 11 or 13 more, which ends at 50 for level 7. The last two lines use width 6: thirteen values
    // take 78 columns instead of 91.
    const int n1 = lev == 1 ? 2 : lev == 2 ? 5 : 10;
    out << vt::rtrim(clearzero(pops(a, 1, n1, 7), 1)) << '\n';
    if (lev >= 4) out << vt::rtrim(clearzero(pops(a, 11, 17, 7), 1)) << '\n';
    if (lev >= 5) out << vt::rtrim(clearzero(pops(a, 18, 26, 7), 1)) << '\n';
    if (lev >= 6) out << vt::rtrim(clearzero(pops(a, 27, 37, 6), 1)) << '\n';
    if (lev >= 7) out << vt::rtrim(clearzero(pops(a, 38, 50, 6), 1)) << '\n';
  }
  for (int h = 1; h <= H; ++h) {
    const HydrogenType& hy = frag.hydrogens[static_cast<size_t>(h - 1)];
    std::string ay = hy.atomy == "#dummy1" ? std::to_string(S + H + 1) : hy.atomy;
    out << '\n'
        << "ATOM" << fio::fmt_i(S + h, 6) << "  " << vt::pad(hy.name, 5) << " " << vt::pad(hy.amino, 3)
        << fio::fmt_i(hy.nres, 5) << f(hy.xyz[0], 10, 6) << f(hy.xyz[1], 10, 6) << f(hy.xyz[2], 10, 6) << " "
        << f(1.0, 7, 4) << fio::fmt_i(1, 2) << " " << vt::pad("H", 4) << '\n';
    out << " ZX  " << ref_field(hy.atomx) << "   " << ref_field(ay) << "  MON  " << vt::pad("K" + std::to_string(K + h), 4)
        << "  V0  M0  Q0" << '\n';
    out << vt::rtrim(clearzero("UISO" + f(0.7, 10, 6), 1)) << '\n';
    out << vt::rtrim(clearzero(f(1.0, 7, 3) + f(0.0, 7, 3), 1)) << '\n';
  }
  out << '\n' << "STOP" << '\n';
  close_output(st, out, name);
  if (out.fail()) lst_free(st, {"  WARNING cannot close this file : ", name, " !! "});
  con(st, "");
  con(st, "  The new param file is written ");
  con(st, "");
  chk(st, " done saveselection ");
}

}  // namespace vzerna
