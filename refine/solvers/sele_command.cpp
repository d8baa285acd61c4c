// The SELE command (see sele_command.h).
#include "constraints/cons_symplm.h"
#include "solvers/sele_command.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "commands/cmd_text.h"
#include "commands/services.h"
#include "constraints/cons_anharm.h"
#include "constraints/cons_equiv.h"
#include "constraints/cons_fix.h"
#include "constraints/cons_generators.h"
#include "constraints/cons_kappa.h"
#include "constraints/cons_occupancy.h"
#include "constraints/cons_points.h"
#include "core/errors.h"
#include "exports/cif_atoms.h"
#include "exports/export_common.h"
#include "model/atom_lookup.h"
#include "model/neighbour_services.h"
#include "reflections/reflections.h"
#include "sitesymmetry/crystal_site.h"
#include "solvers/sele_file.h"
#include "solvers/sele_words.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

constexpr size_t kSeleWidth = 199;
constexpr int kMaxWords = 30;

std::string trimmed(const std::string& s) { return std::string(zlib::trim_right(s)); }

std::string padded(const std::string& s, size_t w) {
  std::string t = s.substr(0, std::min(w, s.size()));
  t.resize(w, ' ');
  return t;
}

std::string upper(std::string s) {
  zlib::lc2uc(s);
  return s;
}

// Words of a group: separated by blanks or commas.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

void unite(std::vector<int32_t>& into, const std::vector<int32_t>& group) {
  for (size_t p = 0; p < into.size() && p < group.size(); ++p) into[p] = into[p] + group[p] - into[p] * group[p];
}

// True the first time in the run that this warning names these lines.
bool first_telling(ZernaState& st, const std::string& kind, const std::vector<std::string>& lines) {
  std::string key = kind;
  for (const std::string& l : lines) key += '\n' + l;
  return st.warnmodule.told.insert(key).second;
}

// Refined coordinates or Uij of an atom on a special position move it off
// its site unless the site's relations hold them (POINTS lines, or the Uij
// taken out by FIXUIJ): the refinement then diverges with nothing saying why.
void warn_free_special_sites(ZernaState& st) {
  const Params& pm = st.params;
  const Indices& ix = st.indices;
  const auto& f = st.refinement.KIREF01;
  auto any_refined = [&f](const std::vector<int32_t>& table, size_t first, size_t n) {
    for (size_t k = first; k < first + n && k < table.size(); ++k) {
      const int32_t p = table[k];
      if (p >= 1 && static_cast<size_t>(p) <= f.size() && f[static_cast<size_t>(p - 1)] != 0) return true;
    }
    return false;
  };
  std::vector<SpaceOp> ops;
  std::vector<std::string> lines;
  for (size_t a = 0; a < static_cast<size_t>(std::max(pm.NATOM, 0)) && a < pm.ATOME.size(); ++a) {
    const AtomRec& at = pm.ATOME[a];
    const bool xyz_refined = any_refined(ix.xyz, 3 * a, 3);
    const bool uij_refined = at.UTYPE == 2 && any_refined(ix.uij, 6 * a, 6);
    if (!xyz_refined && !uij_refined) continue;
    if (ops.empty()) ops = space_group_ops(st.symmmodule);
    const UnheldSiteRelations u = unheld_site_relations(st, ops, a, xyz_refined, uij_refined);
    std::string what;
    if (u.xyz) what = "coordinates";
    if (u.uij) what += what.empty() ? "Uij" : " and Uij";
    if (what.empty()) continue;
    const std::string label = cmdtext::trim(fullatom(st, static_cast<int>(a) + 1));
    lines.push_back("   " + label + ": site symmetry of order " +
                    std::to_string(u.order) + ", refined " + what + " without site relations");
  }
  if (lines.empty() || !first_telling(st, "special positions", lines)) return;
  for (int unit : {UNIT_LISTING, UNIT_CONSOLE}) {
    warning(st, unit, "", " atoms on special positions refined without their site relations (POINTS):",
            " run PREP CONS FIXY (or FILE CONS with the site relations) before SELE");
    for (const std::string& l : lines) unit == UNIT_LISTING ? st.io.to_listing(l) : st.io.to_console(l);
  }
}

// Basis of the directions v with M v = 0 (rows of M), from its reduced row
// echelon form: one vector per free column.
std::vector<Vec3d> null_directions(std::vector<Vec3d> m) {
  const std::vector<size_t> piv = reduced_row_echelon(m, 1e-6);
  std::vector<Vec3d> out;
  for (size_t j = 0; j < 3; ++j) {
    if (std::find(piv.begin(), piv.end(), j) != piv.end()) continue;
    Vec3d v{};
    v[j] = 1.0;
    for (size_t r = 0; r < piv.size(); ++r) v[piv[r]] = -m[r][j];
    out.push_back(v);
  }
  return out;
}

std::string number_text(double v, int d) {
  return cmdtext::trim(fio::fmt_f(v, 12, d));
}

std::string direction_name(const Vec3d& v) {
  int nonzero = 0;
  for (double c : v) nonzero += std::fabs(c) > 1e-6 ? 1 : 0;
  if (nonzero == 1)
    for (size_t k = 0; k < 3; ++k)
      if (std::fabs(v[k]) > 1e-6) return std::string(1, static_cast<char>('x' + k));
  std::string s = "[";
  for (size_t k = 0; k < 3; ++k) {
    const double c = std::fabs(v[k] - std::round(v[k])) < 1e-6 ? std::round(v[k]) : v[k];
    s += (k ? " " : "") + (c == std::round(c) ? std::to_string(static_cast<long>(c)) : number_text(c, 4));
  }
  return s + "]";
}

// In a polar group the origin along the directions that every rotation
// leaves alone is not fixed by symmetry: when every atom's coordinates
// along such a direction are refined, the whole model may slide along it
// and the normal matrix is singular (s.u. of the coordinates out of all
// proportion, a drift of the model).
void warn_floating_origin(ZernaState& st) {
  const Params& pm = st.params;
  const size_t natom = std::min(static_cast<size_t>(std::max(pm.NATOM, 0)), pm.ATOME.size());
  if (natom == 0) return;
  const auto& f = st.refinement.KIREF01;
  auto refined = [&](size_t slot) {
    const int32_t p = slot < st.indices.xyz.size() ? st.indices.xyz[slot] : 0;
    return p >= 1 && static_cast<size_t>(p) <= f.size() && f[static_cast<size_t>(p - 1)] != 0;
  };
  std::vector<Vec3d> rows;
  const std::vector<SpaceOp> ops = space_group_ops(st.symmmodule);
  for (const SpaceOp& op : ops)
    for (size_t i = 0; i < 3; ++i) {
      Vec3d row = op.R[i];
      row[i] -= 1.0;
      rows.push_back(row);
    }
  if (null_directions(rows).empty()) return;
  // A coordinate held on any atom fixes the origin along it. Hydrogen atoms
  // placed from their neighbours follow the shift and hold nothing.
  const std::vector<int> carrier = riding_carriers(st);
  bool any = false;
  for (size_t a = 0; a < natom; ++a) {
    if ((a < carrier.size() && carrier[a] != 0) || (a < st.cons.h_placed.size() && st.cons.h_placed[a] != 0))
      continue;
    for (size_t k = 0; k < 3; ++k) {
      any = any || refined(3 * a + k);
      if (refined(3 * a + k)) continue;
      Vec3d row{};
      row[k] = 1.0;
      rows.push_back(row);
    }
  }
  if (!any) return;
  const std::vector<Vec3d> free = null_directions(rows);
  if (free.empty()) return;
  std::string dirs;
  for (size_t i = 0; i < free.size(); ++i)
    dirs += (i == 0 ? "" : i + 1 == free.size() ? " and " : ", ") + direction_name(free[i]);
  // The remedy, on the first atom of the heaviest kind on a general
  // position (a coordinate fixed beside a site's relations leaves the
  // others of that site free): one POINTS line per direction, holding a
  // coordinate the direction moves.
  size_t pick = 0;
  int best = -1;
  for (size_t a = 0; a < natom; ++a) {
    const AtomRec& at = pm.ATOME[a];
    const Vec3d x = {at.XYZ[0], at.XYZ[1], at.XYZ[2]};
    const bool general = site_operators(ops, st.cellmodule.GDIRECT, x).size() <= 1;
    const int rank = exportx::atomic_number(at.CHEM) + (general ? 1000 : 0);
    if (rank > best) best = rank, pick = a;
  }
  const AtomRec& at = pm.ATOME[pick];
  std::vector<std::string> lines;
  for (const Vec3d& v : free) {
    size_t k = 0;
    while (k < 2 && std::fabs(v[k]) < 1e-6) ++k;
    lines.push_back("   POINTS " + std::string(1, static_cast<char>('X' + k)) + "=" +
                    number_text(at.XYZ[k], 6) + "  " + trimmed(at.NAME) + " " + std::to_string(at.NRES));
  }
  const std::string what =
      " origin free along " + dirs + " (polar space group): coordinates along it refined on every atom";
  const std::string keep =
      " keep one atom's coordinate fixed along it, e.g. with the constraints file (FILE CONS) lines:";
  st.warnmodule.free_origin = {what, keep};
  st.warnmodule.free_origin.insert(st.warnmodule.free_origin.end(), lines.begin(), lines.end());
  // The lines hold the coordinates, which the cycles move: the directions
  // make the warning.
  if (!first_telling(st, "floating origin", {dirs})) return;
  for (int unit : {UNIT_LISTING, UNIT_CONSOLE}) {
    warning(st, unit, "", what, keep);
    for (const std::string& l : lines) unit == UNIT_LISTING ? st.io.to_listing(l) : st.io.to_console(l);
  }
}

// Occupancies that CONOCC or SUMOCC lines tie but that no occupancy pass
// has linked yet (PREP CONS OCC writes the lines, CONS OCC or FILE CONS
// applies them): refined apart, the parts' sum drifts from 1 and their
// hydrogens keep their occupancies.
void warn_occupancy_ties_unapplied(ZernaState& st) {
  const auto& f = st.refinement.KIREF01;
  const auto& occ = st.indices.occ;
  std::string names;
  for (int a : occupancy_ties_unapplied(st)) {
    const size_t i = static_cast<size_t>(a - 1);
    const int p = i < occ.size() ? occ[i] : 0;
    if (p >= 1 && static_cast<size_t>(p) <= f.size() && f[static_cast<size_t>(p - 1)] != 0)
      names += " " + trimmed(st.params.ATOME[i].NAME);
  }
  if (names.empty() || !first_telling(st, "occupancy ties unapplied", {names})) return;
  for (int unit : {UNIT_LISTING, UNIT_CONSOLE})
    warning(st, unit, "", " occupancies refined as free variables that CONOCC/SUMOCC lines tie, of atoms:" + names,
            " the occupancy lines are not applied yet: give CONS OCC before SELE");
}

// The parameters the selection flags: the refined variables before the
// constraints fold any.
int selected_count(const ZernaState& st) {
  int n = 0;
  for (int32_t f : st.refinement.KIREF01) n += f != 0 ? 1 : 0;
  return n;
}

}  // namespace

bool fmult_undetermined(const ZernaState& st, std::string* why, std::string* key) {
  if (anomalous_signal_absent(st, why, key)) return true;
  // Data not read yet are judged when REFI reads them.
  const Data& d = st.data;
  if (!d.refl_allocated || d.nobs <= 0 || d.data_used != st.runstatus.NDATAFILE) return false;
  if (friedel_mates_stored(st)) return false;
  if (why)
    *why = friedel_mates_stored(st, false)
               ? " the reflections hold no Friedel pair within one wavelength (the mates are measured at different "
                 "wavelengths)"
               : " the reflections hold no Friedel pair (Friedel mates merged)";
  if (key) *key = "no Friedel pair\n" + st.runfiles.DATAFILE;
  return true;
}

namespace {

bool leaves_fmult_out(const std::string& key) { return key == "neutron" || key == "no f''"; }

}  // namespace

bool fmult_left_out(const ZernaState& st) {
  std::string key;
  return fmult_undetermined(st, nullptr, &key) && leaves_fmult_out(key);
}

void warn_fmult_undetermined(ZernaState& st) {
  if (count_refined(st, st.indices.fmult) == 0) return;
  std::string why, key;
  if (!fmult_undetermined(st, &why, &key)) return;
  // Without anomalous scattering nothing depends on ETA. Its derivative is
  // then 0 (a null diagonal stops the solution) or, under neutron data,
  // the loop's stand-in constant, which fits an offset added to every
  // observation: ETA drifts without end and moves the other variables.
  const bool drop = leaves_fmult_out(key);
  if (drop) {
    auto& f = st.refinement.KIREF01;
    for (int32_t p : st.indices.fmult)
      if (p >= 1 && static_cast<size_t>(p) <= f.size()) f[static_cast<size_t>(p - 1)] = 0;
    st.refinement.NVAR = selected_count(st);
  }
  if (!first_telling(st, "FMU", {key})) return;
  for (int unit : {UNIT_LISTING, UNIT_CONSOLE})
    if (drop)
      warning(st, unit, "", " FMU: ETA (FMULT) cannot be determined:" + why,
              " ETA left out of the refinement, kept at its value");
    else
      warning(st, unit, "", " FMU: ETA (FMULT) refined but not determined:" + why,
              " keep ETA fixed (SELE without FMU), or refine it against data that keep the Friedel mates apart");
}

int count_refined(const ZernaState& st, const std::vector<int32_t>& table) {
  const auto& f = st.refinement.KIREF01;
  int n = 0;
  for (int32_t p : table)
    if (p >= 1 && static_cast<size_t>(p) <= f.size() && f[static_cast<size_t>(p - 1)] != 0) ++n;
  return n;
}

void decodesele(ZernaState& st, const std::string& group_in, std::vector<int32_t>& flags, int length) {
  const std::string group = padded(group_in, static_cast<size_t>(std::max(length, 0)));
  st.io.to_check(fio::free_line({"Starting Subroutine DECODESELE ", trimmed(group)}));
  const int npar = std::max(st.param_ref.NPAR, 0);
  flags.assign(static_cast<size_t>(npar), 0);

  const int nw = std::min(kMaxWords, zlib::nbwords(group));
  std::vector<std::string> all = split_words(group);
  std::vector<std::string> words;
  for (int w = 0; w < nw && static_cast<size_t>(w) < all.size(); ++w)
    words.push_back(padded(all[static_cast<size_t>(w)], 6));
  {
    std::string line = "SELE keywords: ";
    for (size_t w = 0; w < words.size(); ++w) {
      if (w > 0 && w % 9 == 0) {
        st.io.to_check(line);
        line.clear();
      }
      line += "   " + words[w];
    }
    st.io.to_check(line);
  }
  std::vector<std::string> codes;
  for (std::string& w : words) {
    if (w[0] == '{') w = padded(w.substr(1), 6);
    codes.push_back(w.substr(0, 3));
  }
  {
    std::string line = " SELEction of Refined Parameters  ";
    for (const std::string& w : words) line += trimmed(w) + "  ";
    st.io.to_listing("");
    st.io.to_listing(line);
  }
  const int natom = std::max(st.params.NATOM, 0);
  std::vector<int32_t> atom_mask(static_cast<size_t>(natom), 1);
  if (group.find("HYD") != std::string::npos && group.find("VIR") != std::string::npos) {
    st.io.to_listing(fio::free_line({"HYD & VIR :  ", " only HYDrogen (H) & VIRtual (Q) atoms refined"}));
    for (std::string& w : words) {
      if (w.compare(0, 3, "HYD") == 0) w = std::string(6, ' ');
      else if (w.compare(0, 3, "VIR") == 0) w = "HYV   ";
    }
  }
  for (const std::string& w : words) {
    decodeseleatom(st, w, atom_mask);
    st.io.to_check(fio::free_line({"refinement, select atoms: SELE  ", w}));
  }
  // CHEM type words: the union of the named types.
  bool any_chem = false;
  for (const std::string& w : words) any_chem = any_chem || w == "CHEM  ";
  std::vector<int32_t> chem_mask(static_cast<size_t>(natom), any_chem ? 0 : 1);
  for (size_t w = 0; w < words.size(); ++w) {
    if (words[w] != "CHEM  ") continue;
    const std::string next = w + 1 < words.size() ? trimmed(words[w + 1]) : std::string();
    std::vector<int32_t> scratch(static_cast<size_t>(natom), 1);
    decodeseleatom(st, "ON" + padded(next, 4), scratch);
    unite(chem_mask, scratch);
  }
  for (size_t i = 0; i < atom_mask.size(); ++i) atom_mask[i] *= chem_mask[i];
  decodeseleparm(st, static_cast<int>(codes.size()), codes, npar, flags, atom_mask);
  if (codes.size() == 1 && codes[0] == "ANH" && st.param_anh.NANH == 0)
    warning(st, UNIT_LISTING, "", "SELE  ANH", "NO variable selected by ANH keyword as no atom is ANHarmonic");
  st.io.to_check(fio::free_line({"Finished Subroutine DECODESELE:       ", trimmed(group)}));
}

void decompose_sele(ZernaState& st, const std::string& line, int length) {
  st.io.to_check(fio::free_line({"Starting Subroutine DECOMPOSE_SELE ", trimmed(line)}));
  auto& kiref01 = st.refinement.KIREF01;
  kiref01.assign(static_cast<size_t>(std::max(st.param_ref.NPAR, 0)), 0);
  std::string rest = padded(trimmed(line), kSeleWidth);
  std::vector<int32_t> flags;
  for (size_t k = rest.find(" +"); k != std::string::npos; k = rest.find(" +")) {
    decodesele(st, rest.substr(0, k), flags, static_cast<int>(k));
    unite(kiref01, flags);
    st.io.to_listing("");
    st.io.to_listing(" +   combining selections");
    st.io.to_listing("");
    rest = padded(rest.substr(k + 1), kSeleWidth);
  }
  decodesele(st, rest, flags, std::max(length, static_cast<int>(kSeleWidth)));
  unite(kiref01, flags);
  bool any = false;
  for (int32_t f : kiref01) any = any || f != 0;
  if (!any) {
    const std::string shown = trimmed(rest);
    if (rest.find("P00") != std::string::npos) {
      warning(st, UNIT_LISTING, "SELE " + shown, " NO variable was selected ",
              " notice: P00 values are refined only if non-zero");
      st.io.to_listing(fio::free_line({"P00 can be forced to be refined by ", " using a manual refinement file "}));
      st.io.to_listing(fio::free_line({"with a command : FILE  SELE  refP00 "}));
      st.io.to_listing(fio::free_line({"Selected P00 can also be changed to non-zero",
                                       " values manually in molecular parameters file"}));
    } else {
      warning(st, UNIT_LISTING, "", "SELE " + shown, " NO variable   selected");
      st.io.to_listing(fio::free_line({"expecting:   SELE  FILE  manual_refinement_file"}));
      st.io.to_listing("");
      st.io.to_listing(fio::free_line({"or reading among SELEction keywords: "}));
      st.io.to_listing("");
      st.io.to_listing(fio::free_line({"SCA BOV SW1 SW2 SWA KP1 KP2 KAP FMU ANH"}));
      st.io.to_listing(fio::free_line({"XYZ OCC UIJ VAL PLM P00 DIP DPH QUA OCT HEX MNZ"}));
      st.io.to_listing(fio::free_line({"HYD  DIS VIR  WAT  NOH NOD NOV NOW NOZ  B># B<#"}));
      st.io.to_listing(fio::free_line({"SC1 SC2 ... SC9"}));
      st.io.to_listing("");
      st.io.to_listing(fio::free_line({"example:  SELE  XYZ UIJ NOH  B<5  + XYZ WAT "}));
      st.io.to_listing("");
    }
  }
  st.io.to_check(fio::free_line({"Finished Subroutine DECOMPOSE_SELE ", trimmed(rest)}));
}

void selevar(ZernaState& st, const std::string& line_in) {
  st.io.to_check(fio::free_line({" Entering selevar : ", trimmed(line_in)}));
  std::string work = padded(line_in, kSeleWidth);
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  SetupStatus& ss = st.setup_status;
  RefineVars& rv = st.refvars;
  ++ss.sele_count;
  st.runstatus.ISELE = 1;
  zlib::charemoveleft(work);
  if (upper(work.substr(0, 4)) == "FILE") {
    std::string name = work.substr(4);
    const size_t a = name.find_first_not_of(' ');
    name = a == std::string::npos ? std::string() : trimmed(name.substr(a));
    ss.sele_file = name;
    readref(st);
    con_kap(st);
    conpvplm(st, 0);
  } else {
    con_kap(st);
    conpvplm(st, 0);
    decompose_sele(st, work, static_cast<int>(kSeleWidth));
  }
  // The constraint readers clear or move flags that may not vary freely.
  consymplm(st, 1);
  symplm_tie_flags(st);
  const Indices& x = st.indices;
  rv.nref_xyz = count_refined(st, x.xyz);
  rv.nref_uij = count_refined(st, x.uij);
  rv.nref_anhar = count_refined(st, x.anhar);
  if (rv.nref_xyz + rv.nref_uij + rv.nref_anhar > 0) conpoint(st, "FIXD");
  rv.nref_uij = count_refined(st, x.uij);
  if (rv.nref_uij > 0) fix_uij(st);
  fixpvplm(st);
  rv.nref_kappa = count_refined(st, x.p_kappa);
  if (rv.nref_kappa > 0) fixkap(st);

  rv.nref_scale = count_refined(st, x.scale);
  rv.nref_xyz = count_refined(st, x.xyz);
  rv.nref_uij = count_refined(st, x.uij);
  rv.nref_occ = count_refined(st, x.occ);
  if (rv.nref_occ > 0) warn_occupancy_ties_unapplied(st);
  rv.nref_kappa1 = count_refined(st, x.p_kappa1);
  rv.nref_kappa2 = count_refined(st, x.p_kappa2);
  rv.nref_kappa = count_refined(st, x.p_kappa);
  rv.nref_p00 = count_refined(st, x.p00);
  rv.nref_pval = count_refined(st, x.ind_pval);
  rv.nref_plm = count_refined(st, x.ind_plm);
  rv.nref_anhar = count_refined(st, x.anhar);
  if (rv.nref_anhar > 0) {
    con_symanh(st, 0);
    con_anh(st, 0, false);
    gramc_tie_flags(st);
    rv.nref_anhar = count_refined(st, x.anhar);
  }
  st.refinement.NVAR = selected_count(st);
  st.refinement.nvar_folded = 0;
  warn_free_special_sites(st);
  st.warnmodule.free_origin.clear();
  if (rv.nref_xyz > 0) warn_floating_origin(st);
  warn_fmult_undetermined(st);
  st.io.to_listing("");
  st.io.to_listing("  Some Numbers of variables finally refined:");
  st.io.to_listing("   SCA   XYZ   OCC   UIJ   KP1   KP2   VAL   P00   PLM   ALL ");
  st.io.to_listing(fio::fmt("(10I6)", {rv.nref_scale, rv.nref_xyz, rv.nref_occ, rv.nref_uij, rv.nref_kappa1,
                                       rv.nref_kappa2, rv.nref_pval, rv.nref_p00,
                                       rv.nref_plm - rv.nref_pval - rv.nref_p00, st.refinement.NVAR}));
  if (rv.nref_pval + rv.nref_p00 == 1) {
    warning(st, UNIT_LISTING, "", "Cannot refine only one P00 or Pval monopole", " due to electroneutrality constraint.");
    st.io.to_listing(fio::free_line({"The refined P00 or Pval variable was deselected"}));
    auto& f = st.refinement.KIREF01;
    auto& kiref = st.refinement.KIREF;
    for (const auto* table : {&x.ind_pval, &x.p00})
      for (int32_t p : *table) {
        if (p >= 1 && static_cast<size_t>(p) <= f.size()) f[static_cast<size_t>(p - 1)] = 0;
        if (p >= 1 && static_cast<size_t>(p) <= kiref.size()) kiref[static_cast<size_t>(p - 1)] = 0;
      }
    rv.nref_pval = 0;
    rv.nref_p00 = 0;
    rv.nref_plm = count_refined(st, x.ind_plm);
    st.refinement.NVAR = selected_count(st);
  }
  if (st.refinement.NVAR == 0)
    warning(st, UNIT_LISTING, "", "SELE " + trimmed(work), " NO variable  selected after application of constraints");
  st.io.to_check(fio::free_line({"done selevar"}));
  st.io.check.flush();
  st.io.listing.flush();
}

void selevar_command(ZernaState& st, const std::string& text) {
  std::string t = text;
  if (upper(t.substr(0, std::min<size_t>(4, t.size()))) == "SELE") t = t.size() > 5 ? t.substr(5) : std::string();
  t = trimmed(t);
  if (t.size() > kSeleWidth) t.resize(kSeleWidth);
  selevar(st, t);
}

}  // namespace zerna
