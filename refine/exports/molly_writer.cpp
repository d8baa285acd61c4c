// WRIT MOLL: the multipolar model as a parameter file of the MOLLY
// refinement program (scale, kappa sets, atom blocks with local axes,
// displacements and populations, extinction, special positions,
// anharmonic terms and the dummy atoms the axes need). Bisector axes are
// rewritten on a copy of the atom table; the model is not changed.
#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "model/anharmonic.h"
#include "model/neighbour_services.h"
#include "model/param_writer.h"
#include "scattering/atomic_tables.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

// Writes the current model as a MOLLY parameter file, section by section in a fixed order.
// writemolly first makes sure parameters and tables are loaded, then lets simpaxes rewrite the
// local axes on a copy of the atoms; the atom cards come from that copy. The extra dummy atoms
// those axes refer to are gathered in st.exports.simple_axes, listed at the end of the file and
// then cleared, so simpaxes has to run before the cards and the dummy list. Populations go through
// population_field and Gram-Charlier values through printed_anharmonic, which both work on copies
// of the values.
constexpr double kInv8pi2 = 1.0 / (8.0 * 3.14159265358979323846 * 3.14159265358979323846);

// A 100-character record (the buffer keeps its trailing blanks).
void record100(ExportFile& f, const std::string& s) { f.line(cmdtext::pad(s, 100)); }

// A character that decodax does not map to 1, 2 or 3 is returned unchanged, so a blank or a
// special letter survives.
char axis_letter(char c) {
  switch (decodax(c)) {
    case 1: return 'X';
    case 2: return 'Y';
    case 3: return 'Z';
    default: return c;
  }
}

// A population in its six-column field with as many decimals as fit: the
// stored form (times occupancy over multiplicity) is small, and the reader
// scales it back up, so F6.3's third decimal would be lost on a round trip.
// After the first field a blank or the sign keeps it apart from the one
// before, for readers that split the line into words.
std::string population_field(ExportFile& f, float v, bool first) {
  const double x = v;
  // The first field tries five decimals, then four; later fields try four only. A first value of
  // 1.25 needs seven characters with five decimals, so it is written 1.2500; as a later value it
  // falls through to F6.3, which leaves a blank before 1.250.
  for (int d = first ? 5 : 4; d > 3; --d) {
    // A value that rounds to zero at this precision gains nothing from more decimals: 0.00004 in a
    // later field goes straight to F6.3.
    if (std::round(x * std::pow(10.0, d)) == 0.0) break;
    const std::string t = first || x < 0.0 ? fio::fmt_f(x, 6, d) : " " + fio::fmt_f(x, 5, d);
    // Asterisks mark a value too wide for its field. A negative value uses all six columns because
    // its sign already separates it from its neighbour.
    if (t.find('*') == std::string::npos && (first || t[0] == ' ' || t[0] == '-')) return t;
  }
  return f.F(x, 6, 3, "population");
}

// 74 Gram-Charlier values per line group: orders 3 to 6.
const std::vector<std::vector<int>> kAnhLayout = {{8, 2}, {8, 7}, {8, 8, 5}, {8, 8, 8, 4}};

}  // namespace

// Values of one anharmonic atom in the printed scaling (74, zeros beyond the
// model's highest order); the model's coefficients are not touched.
std::vector<float> printed_anharmonic(ZernaState& st, int ia) {
  // The coefficients are copied before rescaling; ia counts from 1.
  std::vector<float> c = st.param_anh.ANCOEF[static_cast<size_t>(ia - 1)];
  renormanh(st, c, -1, ia);
  std::vector<float> back = c;
  renormanh(st, back, 1, ia);  // the stored scaling, as the model keeps it
  // Fixes the length at 74, so the writer can step through all four orders without checking the
  // model's highest one.
  c.resize(74, 0.0f);
  return c;
}

void writemolly(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITEMOLLY"}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  // The atomic tables are loaded here only if no earlier command has done so.
  if (st.currentstatus.NTABREAD == 0) readtab(st);
  warn_elliptical_sets(st, "MOLLY");
  require_axis_atoms(st, "MOLLY");
  const Date date = today();
  // The version is at least 1; it goes on the first line of the file and into the default name, so
  // version 4 gives molly.par.4.
  const int v = std::max(parameter_file_version(st.filenames.PARFILE), 1);
  const std::string name = cmdtext::nbwords(line) < 3 ? "molly.par." + std::to_string(v) : item(line, 3);
  std::string path = rtrim(st.filenames.DIR) + trim(name);
  if (path.size() > 299) path.resize(299);
  st.io.to_listing(fio::free_line({"Writing MOLLY parameters file: ", path}));
  ExportFile f(st, path);
  const Params& p = st.params;
  f.line(f.I(v, 6, "version") + "  " + trim(st.filenames.PARFILE) + " " + fio::fmt_a("PARAMETERS ", 11) + " " + date.dd +
         "-" + date.mm + "-" + date.yyyy);
  f.line("SCALE FACTORS / U-overall");
  // The count leaves out the last scale, but a fixed 1.0 is written in its place. NSCALE = 3 gives
  // a count of 2 and three values, the third being 1.0; NSCALE = 1 gives a count of 0 and the
  // single value 1.0.
  const int nscale = std::max(p.NSCALE - 1, 0);
  f.line(f.I(nscale, 10, "scale count"));
  {
    std::vector<float> vals(p.SCALEF.begin(), p.SCALEF.begin() + nscale);
    vals.push_back(1.0f);
    std::string s;
    for (size_t k = 0; k < vals.size(); ++k) {
      s += f.F(vals[k], 9, 6, "scale factor");
      // Nine values go on a line. The list holds at least the closing 1.0, so the last line, with
      // the scale mode if there is one, is always written.
      if ((k + 1) % 9 == 0 || k + 1 == vals.size()) {
        // The mode after the values: the readers take the numbers only.
        if (k + 1 == vals.size() && !scale_mode_word(st).empty()) s += "  " + scale_mode_word(st);
        f.line(s);
        s.clear();
      }
    }
  }
  f.line(f.F(p.OVERU[0], 9, 6, "overall displacement"));

  std::vector<AtomRec> copy(p.ATOME.begin(), p.ATOME.begin() + p.NATOM);
  // Must come before the cards are written: it changes the axis definitions they print. The
  // model's own table stays as it was.
  simpaxes(st, copy, p.NATOM);

  f.line("KAPPA VALUES");
  f.line(f.I(p.NKAPPA, 10, "kappa count"));
  for (int k = 1; k <= p.NKAPPA; ++k) {
    // The type is a 1-based index into the valence table; a type outside it prints zero for both
    // valence counts.
    const int type = kappa_set_type(st, k);
    std::array<float, 2> nval{0.0f, 0.0f};
    if (type >= 1 && static_cast<size_t>(type) <= st.param_ref.PARZ.size()) nval = st.param_ref.PARZ[static_cast<size_t>(type - 1)];
    f.line(f.I(type, 5, "kappa type") + f.F(p.KAPA1[static_cast<size_t>(k - 1)][0], 10, 6, "kappa") +
           f.F(p.KAPA2[static_cast<size_t>(k - 1)][0], 10, 6, "kappa'") + f.F(nval[0], 5, 0, "valence count") +
           f.F(nval[1], 5, 0, "valence count"));
  }
  // The file holds one kappa' a set: a set of LEVEL kappa' (one per order)
  // keeps its first.
  {
    std::string sets;
    // Each further kappa' of a set is compared with the first, which is the one printed above. The
    // inner loop stops at the first difference, so a set is named once, and with NKP2 = 1 there is
    // nothing to compare.
    for (int k = 0; k < p.NKAPPA; ++k)
      for (int j = 1; j < std::clamp(p.NKP2, 1, 7); ++j)
        if (p.KAPA2[static_cast<size_t>(k)][static_cast<size_t>(j)] != p.KAPA2[static_cast<size_t>(k)][0]) {
          sets += " " + std::to_string(k + 1);
          break;
        }
    if (!sets.empty())
      warning(st, UNIT_LISTING, "", " the MOLLY file holds one kappa' per kappa set: the sets" + sets +
                                        " have a kappa' per order, written as their first",
              " the XD and CIFM files keep them all");
  }
  f.line("ATOMS");
  f.line(f.I(p.NATOM, 10, "atom count"));
  if (p.NATOM > 999) warning(st, UNIT_LISTING, "", "There are more than 999 atoms", "write format was changed for some atoms");
  const auto& g = st.cellmodule.UIJFAC;
  for (int i = 1; i <= p.NATOM; ++i) {
    const AtomRec& a = copy[static_cast<size_t>(i - 1)];
    // Padding guarantees three characters, so a short axis type can be indexed below. The first
    // character is copied as it stands; only the other two are translated.
    const std::string t = cmdtext::pad(a.AXTYPE, 3);
    const std::string axes = std::string(1, t[0]) + axis_letter(t[1]) + axis_letter(t[2]);
    // If the atom or either axis atom has a number of 1000 or more, all three fields grow from 3
    // to 5 columns, which moves the rest of that card six columns to the right. Other cards keep
    // the narrow form.
    const int w = (i < 1000 && a.AXAT[0] < 1000 && a.AXAT[1] < 1000) ? 3 : 5;
    const std::string card = f.A(a.NAME, 5, "atom name") + " " + axes + f.I(a.AXAT[0], w, "axis atom") + f.I(i, w, "atom number") +
                             f.I(a.AXAT[1], w, "axis atom") + f.F(a.CHEMNO, 3, 0, "type") + f.F(a.KAPSET, 3, 0, "kappa set") +
                             f.I(a.MLEVEL, 3, "level") + f.F(a.XYZ[0], 9, 6, "x") + f.F(a.XYZ[1], 9, 6, "y") +
                             f.F(a.XYZ[2], 9, 6, "z") + f.F(a.OCC, 9, 6, "occupancy") + f.F(a.MULT, 5, 0, "multiplicity") +
                             f.I(a.QLINK, 4, "occupancy link");
    f.line(card);
    st.io.to_check(card);
    std::string u;
    if (a.UTYPE == 1) {
      // Nine columns of Uiso and 45 blanks take the room of six Uij fields, so the closing zero
      // ends in column 63 for both kinds of atom.
      u = f.F(a.UIJ[0] * kInv8pi2, 9, 6, "Uiso") + std::string(45, ' ') + fio::fmt_f(0.0, 9, 0);
    } else {
      for (size_t k = 0; k < 6; ++k) u += f.F(g[k] != 0.0f ? a.UIJ[k] / g[k] : 0.0, 9, 6, "Uij");
      u += fio::fmt_f(0.0, 9, 0);
    }
    st.io.to_check(cmdtext::pad(u, 100));
    record100(f, clearzero(u, 1));
    // The 37 populations are split over records of 10, 7, 9 and 11 values. The last record is
    // written for level 6 only, so the number of lines per atom depends on its level.
    const std::array<float, 37> pop = model_populations(st, i);
    auto pops = [&](int from, int n) {
      std::string s;
      for (int k = from; k < from + n; ++k) s += population_field(f, pop[static_cast<size_t>(k)], k == from);
      return s;
    };
    record100(f, clearzero(pops(0, 10), 1));
    record100(f, clearzero(pops(10, 7), 1));
    // Nine fields of six columns and 13 blanks put the multipole link in columns 68 to 72; the
    // notice near the end of the file explains this number to the reader.
    record100(f, clearzero(pops(17, 9) + std::string(13, ' ') + f.I(a.MLINK, 5, "multipole link"), 1));
    if (a.MLEVEL == 6) record100(f, clearzero(pops(26, 11), 1));
  }
  f.line("EXTINCTION          1    1    1    1");
  warn_extinction_model_not_kept(st, "MOLLY");
  {
    std::string s;
    for (float e : p.EXTINC) s += f.F(e, 11, 5, "extinction");
    f.line(s);
  }
  const PointSym& ps = st.pointsym;
  f.line("POINT" + f.I(ps.npoint, 5, "POINT count"));
  // The loop stops at the stored records even if the count is larger. Each record gives four
  // lines: the atom, its position constraint and two displacement constraints, each constraint
  // being a target followed by two pairs of factor or divisor and source.
  for (int k = 0; k < ps.npoint && k < static_cast<int>(ps.rec.size()); ++k) {
    const PointSym::Rec& r = ps.rec[static_cast<size_t>(k)];
    f.line(f.I(r.atom, 5, "POINT atom"));
    std::string s = f.I(r.xyz_target, 5, "POINT");
    for (int m = 0; m < 2; ++m) s += f.F(r.xyz_factor[static_cast<size_t>(m)], 4, 0, "POINT") + f.I(r.xyz_source[static_cast<size_t>(m)], 3, "POINT");
    f.line(s);
    for (int t = 0; t < 2; ++t) {
      s = f.I(r.uij_target[static_cast<size_t>(t)], 5, "POINT");
      for (int m = 0; m < 2; ++m)
        s += f.F(r.uij_divisor[static_cast<size_t>(t)][static_cast<size_t>(m)], 4, 0, "POINT") +
             f.I(r.uij_source[static_cast<size_t>(t)][static_cast<size_t>(m)], 3, "POINT");
      f.line(s);
    }
  }
  const ParamAnh& h = st.param_anh;
  // With the anharmonic switch off or no such atom the whole section, its count line included, is
  // left out.
  if (h.ANHSWITCH != 0 && h.NANH > 0) {
    f.line(f.I(h.NANH, 5, "anharmonic count") + f.I(h.MAXO, 5, "anharmonic order"));
    for (int ia = 1; ia <= h.NANH; ++ia) {
      const std::vector<float> c = printed_anharmonic(st, ia);
      // NATNO turns the serial number of an anharmonic atom into its number in the atom table;
      // both count from 1.
      const int atom = h.NATNO[static_cast<size_t>(ia - 1)];
      const AtomRec& a = p.ATOME[static_cast<size_t>(atom - 1)];
      f.line(fio::free_line({atom, "      ", cmdtext::pad(a.NAME, 5), a.NRES}));
      // k is not reset between orders: order 3 takes values 0 to 9, order 4 10 to 24, order 5 25
      // to 45 and order 6 46 to 73, which uses up the 74 values exactly.
      size_t k = 0;
      for (const auto& order : kAnhLayout)
        for (int n : order) {
          std::string s;
          for (int j = 0; j < n; ++j, ++k) s += f.E(c[k], 9, 2, 0, 1, "Gram-Charlier coefficient");
          f.line(s);
        }
    }
  }
  f.line("SITE Symmetry constraints ");
  f.line("    0     Imposed by Site Symmetry ");
  f.line("GRAM-CHARLIER Coeff.s Constraints ");
  const PointsymAnh& pa = st.pointsym_anh;
  f.line(f.I(pa.NSYMANH, 5, "constraint sets") + "     # Sets constrained ");
  for (int s = 0; s < pa.NSYMANH; ++s) {
    const int ia = pa.IANHC[static_cast<size_t>(s)];
    // A constraint set whose anharmonic serial is out of range is still written, with atom number
    // 0, so the number of sets agrees with the count above.
    f.line(f.I(ia >= 1 && ia <= h.NANH ? h.NATNO[static_cast<size_t>(ia - 1)] : 0, 5, "constrained atom"));
    // Per order: receiving coefficient, then (contributing, divisor) pairs.
    auto order_line = [&](const auto& IA, const auto& JA, const auto& AA) {
      std::string l;
      for (size_t r = 0; r < IA[static_cast<size_t>(s)].size(); ++r) {
        const int recv = IA[static_cast<size_t>(s)][r];
        // An unused receiving slot is written as a single 0. A contributing index of 0 ends the
        // pairs, so receiver 3 with contributor 1 and divisor 2 prints the numbers 3, 1, 2.
        if (recv == 0) {
          l += "    0";
          continue;
        }
        l += f.I(recv, 5, "GC constraint");
        for (size_t j = 0; j < JA[static_cast<size_t>(s)][r].size() && JA[static_cast<size_t>(s)][r][j] != 0; ++j)
          l += f.I(JA[static_cast<size_t>(s)][r][j], 5, "GC constraint") + f.I(AA[static_cast<size_t>(s)][r][j], 5, "GC constraint");
      }
      f.line(l);
    };
    order_line(pa.IA3, pa.JA3, pa.AA3);
    order_line(pa.IA4, pa.JA4, pa.AA4);
    order_line(pa.IA5, pa.JA5, pa.AA5);
    order_line(pa.IA6, pa.JA6, pa.AA6);
  }
  f.line("");
  f.line("Notice :  Multipole and Valence  Atoms Equivalence Constraints:");
  f.line("Zerna allows to constrain the Valence and Multipole populations");
  f.line("of an atom to 2 different atoms.");
  f.line("Molly does not permit this.");
  f.line("");
  f.line("Therefore the number appearing after hexadecapole populations");
  f.line("points to the atom to which the multipole populations");
  f.line("of the considered atom are constrained.");
  f.line("");
  f.line("Dummy atoms information:");
  f.line("NAD:          number of dummy atoms");
  f.line("1-NAD lines:  dummy atom coordinates");
  f.line("!!! Following lines need to be written in  molly.tab  file");
  SimpleAxes& gh = st.exports.simple_axes;
  // The count covers the model's own dummy atoms and those added for the rewritten axes; the
  // coordinates follow in that order.
  f.line("  " + f.I(p.NDUM + gh.nghost, 4, "NAD"));
  for (int k = 0; k < p.NDUM && k < static_cast<int>(p.DUMXYZ.size()); ++k) {
    const auto& x = p.DUMXYZ[static_cast<size_t>(k)];
    f.line(f.F(x[0], 10, 6, "dummy x") + f.F(x[1], 10, 6, "dummy y") + f.F(x[2], 10, 6, "dummy z"));
  }
  for (const auto& x : gh.GHOST_XYZ) f.line(f.F(x[0], 10, 6, "dummy x") + f.F(x[1], 10, 6, "dummy y") + f.F(x[2], 10, 6, "dummy z"));
  // gh refers to the shared state, so this empties it, and the added dummy atoms do not outlast
  // this export.
  gh = SimpleAxes{};
  f.close();
  st.io.to_check(fio::free_line({"Done     Subroutine WRITEMOLLY"}));
}

}  // namespace zerna
