// Helpers shared by the export writers.
#include "Lib/fortran_io.h"
#include "exports/export_common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "Lib/elements.h"
#include "Lib/matrix3.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/kappa.h"
#include "model/model_services.h"
#include "reflections/reflections.h"
#include "scattering/neutron_lengths.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna::exportx {

std::vector<std::string> items(const std::string& line) { return cmdtext::items(line); }

std::string item(const std::string& line, size_t n) {
  const std::vector<std::string> w = items(line);
  // The test n >= 1 must come before the subtraction: n is unsigned, so n - 1 for 0 would wrap
  // round to a huge index.
  return n >= 1 && n <= w.size() ? w[n - 1] : std::string();
}

std::string upper(const std::string& s) { return cmdtext::upper(s); }
std::string rtrim(const std::string& s) { return cmdtext::rtrim(s); }
std::string trim(const std::string& s) { return cmdtext::trim(s); }

std::string base_before_dot(const std::string& name_in) {
  const std::string name = trim(name_in);
  const size_t slash = cmdtext::last_slash(name);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  // The search starts after the last slash, so a dot in a folder name cannot cut the path. For
  // "run.1/lyso.par" start is 6 and dot is 10, which gives "run.1/lyso"; for ".par" dot equals
  // start and the whole name comes back.
  const size_t dot = name.find('.', start);
  if (dot == std::string::npos || dot == start) return name;
  return name.substr(0, dot);
}

std::string in_workdir(const ZernaState& st, const std::string& name) {
  const std::string n = trim(name);
  if (!n.empty() && n[0] == '/') return n;
  // DIR and the name are joined with nothing between them, so DIR has to end in its own slash. Its
  // trailing blanks are removed because they would otherwise land in the middle of the path. An
  // empty name yields DIR alone.
  return rtrim(st.filenames.DIR) + n;
}

std::string current_par(const ZernaState& st) { return trim(current_parameter_file(st)); }
std::string next_par(const ZernaState& st) {
  return trim(st.filenames.PARNEXT.empty() ? st.filenames.PARFILE : st.filenames.PARNEXT);
}

std::string writer_file_name(const ZernaState& st, const std::string& line, const std::string& ext) {
  if (cmdtext::nbwords(line) >= 3) return in_workdir(st, item(line, 3));
  // The default name does not pass through in_workdir: it keeps whatever folder the parameter-file
  // name carries. A current file "lyso.par3" with ext ".cif" gives "lyso.cif".
  return base_before_dot(current_par(st)) + ext;
}

void current_structure_factors(ZernaState& st, const std::string& command) {
  RunStatus& rs = st.runstatus;
  // Reflections read by another command (FREE HKL, WRIT MERG) are not yet
  // prepared: without the atomic tables every Fc would be 0.
  const bool unprepared = st.currentstatus.NTABREAD == 0 || st.wsig.weights_set == 0 || st.data.reso_given == 0;
  // A change of the resolution or sigma limit since the last preparation also forces a new one,
  // because the set of reflections in use depends on both. The count tested next is therefore the
  // one that belongs to the present limits.
  if (rs.LOOPMODE == 0 || unprepared || rs.IRESO != rs.IRESO_OLD || rs.ISIGCUT != rs.ISIGCUT_OLD) prepdata(st);
  if (st.data.nobs == 0)
    errorw(st, 0, command + ": no reflections to write", "check  RESO SINT limits ; HKLI FORMAT ... ");
  // From LOOPMODE 3 on, the calculated values are taken as they stand, and neither the pass nor
  // the check for deleted reflections is run. Below that, select_loof has to come before rfactorw,
  // and the counts are read only after both.
  if (rs.LOOPMODE < 3) {
    select_loof(st, true);
    rfactorw(st, 1);
    // The writers leave out what DELF deletes: with every reflection
    // deleted their files would hold headers only.
    if (st.data.nref + st.data.nfree == 0)
      errorw(st, 0, command + ": no reflections left to write", "every reflection is deleted by the DELF limit");
  }
}

float cell_multiplicity(ZernaState& st) {
  // m is a reference into the state, so the 1 stored below stays there. A second call finds it
  // nonzero and gives no warning, and other code that reads LATMULT sees the same value.
  float& m = st.symmmodule.LATMULT;
  if (m == 0.0f) {
    warning(st, UNIT_LISTING, "UNIT CELL MULTIPLICITY UNKNOW, SET TO 1");
    m = 1.0f;
  }
  return m;
}

float f000_of_radiation(ZernaState& st) {
  if (st.options.NEUTRON == 0) {
    // Occupancies refined or constrained since the read change F000.
    formula(st);
    return st.chem.F000;
  }
  const Params& p = st.params;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  double sum = 0.0;
  for (int a = 0; a < natom; ++a) {
    const AtomRec& r = p.ATOME[static_cast<size_t>(a)];
    float b = 0.0f;
    std::string type = std::string(r.CHEM).substr(0, 4);
    // The lookup key is four characters wide, with short types filled up by blanks: "H" becomes
    // "H" and three blanks.
    type.resize(4, ' ');
    get_scat_neutron(st, type, b);
    // OCC / MULT is the atom's share of one general position. An atom with OCC 1 and MULT 2 adds
    // half its scattering length here, and the product of LATMULT and NSYM after the loop brings
    // the sum up to the whole cell.
    sum += static_cast<double>(r.OCC) / r.MULT * b;
  }
  return static_cast<float>(sum * cell_multiplicity(st) * st.symmmodule.NSYM);
}

float scale_from_model(const ZernaState& st, float s) {
  const Params& p = st.params;
  float k = 0.0f, sp = 1.0f;
  // The sum stops one short of NSCALE, and sp holds the current power of s. With NSCALE 3, SCALEF
  // 1.0 and 0.2, and s = 0.5, the result is 1.0 + 0.2 * 0.5 = 1.1. With NSCALE 1 or less no term
  // is added and the result is 0.
  for (int j = 0; j < p.NSCALE - 1 && j < static_cast<int>(p.SCALEF.size()); ++j) {
    k += p.SCALEF[static_cast<size_t>(j)] * sp;
    sp *= s;
  }
  return k;
}

Mat3d orth_matrix(const ZernaState& st) {
  const CellModule& c = st.cellmodule;
  const double abc[3] = {c.CELLPAR[0], c.CELLPAR[1], c.CELLPAR[2]};
  const double cosv[3] = {c.COSABG[0], c.COSABG[1], c.COSABG[2]};
  double m[9];
  zlib::orth_matr(abc, cosv, m);
  Mat3d r{};
  // orth_matr fills m column by column while Mat3d is stored by rows, so the indices are swapped
  // on copying: m[3], the first element of the second column, goes to r[0][1]. Copying straight
  // through would give the transposed matrix.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[static_cast<size_t>(i)][static_cast<size_t>(j)] = m[j * 3 + i];
  return r;
}

std::array<double, 3> times(const Mat3d& m, const std::array<double, 3>& v) {
  std::array<double, 3> r{};
  for (size_t i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

// The symbol is padded to two characters for the lookup, so a one-letter type such as "C" is
// passed as "C" and a blank.
int atomic_number(const std::string& chem) { return zlib::zatomic(cmdtext::pad(chem, 2)); }

std::string element_of(const std::string& chem) {
  // Deuterium keeps its symbol: a neutron model read back as H would take
  // H's negative scattering length.
  if (trim(chem) == "D") return "D";
  const int z = atomic_number(chem);
  // The range test comes before the table is indexed, because atomic_number gives -999 for a type
  // that names no element.
  if (z >= 1 && z <= zlib::MendelModule::nchem) return trim(std::string(zlib::mendelmodule.mendel[static_cast<size_t>(z)]));
  return trim(cmdtext::head(chem, 2));
}

float population_factor(const ZernaState& st, int atom) {
  // Atom numbers passed to these helpers count from 1 while ATOME counts from 0. The number is not
  // checked here, so the caller must pass one from 1 to the number of atoms.
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(atom - 1)];
  return population_scale(a.OCC, a.MULT, 0.001f);
}

std::array<float, 37> file_populations(const ZernaState& st, int atom) { return populations_per_atom(st, atom); }

std::array<float, 37> model_populations(const ZernaState& st, int atom) {
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(atom - 1)];
  std::array<float, 37> p{};
  p[0] = a.PVAL;
  // Slot 0 belongs to Pval, so each Plm moves up by one: PLM[0] goes to slot 1 and PLM[35] to slot
  // 36, the last.
  for (size_t k = 0; k < 36; ++k) p[k + 1] = a.PLM[k];
  return p;
}

int kappa_set_type(const ZernaState& st, int k) {
  const int rep = findkatom(st, k);
  // findkatom answers with an atom number counted from 1. The test keeps a set that no atom uses
  // from indexing before the start of ATOME.
  return rep >= 1 ? st.params.ATOME[static_cast<size_t>(rep - 1)].CHEMNO : 0;
}

void warn_elliptical_sets(ZernaState& st, const std::string& format) {
  const Params& p = st.params;
  for (int k = 0; k < p.NKAPPA && static_cast<size_t>(k) < p.KAPEL.size(); ++k)
    if (p.KAPEL[static_cast<size_t>(k)] == 'E')
      warning(st, UNIT_LISTING, "ELLIPTICAL KAPPA", "set " + std::to_string(k + 1) + ": the " + format +
                                                        " file holds no kappa tensor",
              "written with kappa = K11");
}

void require_axis_atoms(ZernaState& st, const std::string& format) {
  const Params& p = st.params;
  for (int i = 1; i <= p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    for (size_t k = 0; k < 2; ++k) {
      // The sign is dropped before the range test, so -5 is as valid as 5. Numbers above NATOM are
      // accepted up to NATOM + NDUM, which covers the dummy atoms; 0 goes on to the error.
      const int n = std::abs(a.AXAT[k]);
      if (n >= 1 && n <= p.NATOM + p.NDUM) continue;
      const std::string text = trim(a.AXSPEC[k]);
      // A bare name is looked up in the atom's own residue only: point at
      // the residue that holds it when a single other one does.
      const size_t sym = upper(text).find("_SYM");
      // Without a "_SYM" suffix sym is npos, and the minimum then keeps the whole text. The suffix
      // is found in any letter case, but ref is cut from the original text, so the name comparison
      // below still respects case.
      const std::string ref = text.substr(0, std::min(sym, text.size()));
      const bool away = !ref.empty() && ref[0] == '-';
      const std::string name = away ? ref.substr(1) : ref;
      std::vector<int> holders;
      // A reference that already holds an underscore after the suffix is cut off names its residue
      // itself, so it is not searched for and gets the general hint. A residue enters holders
      // once, even if the name occurs in it several times.
      for (int j = 1; j <= p.NATOM && ref.find('_') == std::string::npos; ++j) {
        const AtomRec& b = p.ATOME[static_cast<size_t>(j - 1)];
        if (!name.empty() && trim(b.NAME) == name && b.NRES != a.NRES &&
            std::find(holders.begin(), holders.end(), b.NRES) == holders.end())
          holders.push_back(b.NRES);
      }
      // The suggested text puts the residue between the minus sign and the name and keeps the
      // symmetry suffix. For "-C5_SYM2" with C5 found in residue 12 only, it reads "-12_C5_SYM2".
      const std::string hint =
          holders.size() == 1 ? " " + name + " is an atom of residue " + std::to_string(holders[0]) + ": write it " +
                                    (away ? "-" : "") + std::to_string(holders[0]) + "_" + text.substr(away ? 1 : 0) +
                                    " in the parameter file"
                              : " a bare name is looked up in the atom's own residue, then among the dummy atoms;"
                                " an atom of another residue is written NRES_NAME";
      errorw(st, 0,
             "AXIS ATOM " + (text.empty() ? std::string("(none)") : text) + " OF ATOM " + trim(a.NAME) +
                 " IS NO ATOM OF THE MODEL: NO " + format + " FILE WRITTEN",
             " atom: " + fullatom(st, i) + ", axis atom " + std::to_string(k + 1) + " of its local axes", hint);
    }
  }
}

std::vector<CellCopy> cell_copies(const ZernaState& st, int atom) {
  const SymmModule& sy = st.symmmodule;
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(atom - 1)];
  // NLAT 0 still means one pass of the lattice loop, using the first entry of LATT; otherwise no
  // copy would be made.
  const int nlat = std::max(sy.NLAT, 1);
  const int ncent = sy.CENTRO != 0 ? 2 : 1;
  // trunc keeps the sign, so -1.25 becomes -0.25 and then 0.75. The last test is for tiny negative
  // values: -1e-20 + 1.0 rounds to exactly 1.0, which lies outside the range and is brought back
  // to 0.
  auto reduce01 = [](double v) {
    v -= std::trunc(v);
    if (v < 0.0) v += 1.0;
    if (v >= 1.0) v -= 1.0;
    return v;
  };
  const Mat3d M = orth_matrix(st);
  std::vector<CellCopy> out;
  for (int k = 1; k <= sy.NSYM; ++k) {
    const Mat3f& rot = sy.ROT_SYM[static_cast<size_t>(k - 1)];
    const auto& tr = sy.TRAN_SYM[static_cast<size_t>(k - 1)];
    for (int c = 0; c < ncent; ++c) {
      const double s = c == 0 ? 1.0 : -1.0;
      for (int l = 0; l < nlat; ++l) {
        CellCopy cc;
        cc.op = k;
        cc.lat = l;
        cc.sign = c == 0 ? 1 : -1;
        for (size_t j = 0; j < 3; ++j) {
          double v = tr[j] + sy.LATT[static_cast<size_t>(l)][j];
          // The first index of rot runs over the atom's coordinate and the second over the result.
          // The sign acts on the rotated coordinates only, not on the translations, so the
          // inverted copy is the card applied to -x, not the first copy inverted.
          for (size_t m = 0; m < 3; ++m) v += s * rot[m][j] * a.XYZ[m];
          cc.x[j] = reduce01(v);
        }
        // One site within 0.01 A, the tolerance of the site symmetry: a
        // position given to four decimals (0.3333, 0.6667 on a threefold
        // axis) is still on its axis.
        bool dup = false;
        for (const CellCopy& q : out) {
          std::array<double, 3> d;
          // Taking off the nearest whole number compares the closest images across a cell edge:
          // 0.9999 and 0.0001 differ by 0.9998, which becomes -0.0002. Without this a site on the
          // edge would count twice.
          for (size_t j = 0; j < 3; ++j) d[j] = cc.x[j] - q.x[j] - std::round(cc.x[j] - q.x[j]);
          const std::array<double, 3> X = times(M, d);
          // The squared Cartesian distance is compared, so 1e-4 stands for 0.01 squared. The
          // conversion by M gives the tolerance the same length along every cell direction.
          if (X[0] * X[0] + X[1] * X[1] + X[2] * X[2] < 1e-4) {
            dup = true;
            break;
          }
        }
        if (!dup) out.push_back(cc);
      }
    }
  }
  return out;
}

double site_occupancy(const ZernaState& st, int atom) {
  const SymmModule& sy = st.symmmodule;
  const AtomRec& a = st.params.ATOME[static_cast<size_t>(atom - 1)];
  const double order = std::max(sy.NSYM, 1) * (sy.CENTRO != 0 ? 2 : 1) * std::max(sy.NLAT, 1);
  // An atom whose MULT is not positive has its OCC taken as the share directly, which avoids a
  // division by zero.
  const double share = a.MULT > 0.0f ? a.OCC / a.MULT : a.OCC;
  const size_t sites = std::max<size_t>(cell_copies(st, atom).size(), 1);
  // With one card, a centre and no centring, order is 2. An atom of OCC 0.5 and MULT 1 in a
  // general position has two sites and gives 0.5 * 2 / 2 = 0.5; on the centre it has one site and
  // gives 1.
  return share * order / static_cast<double>(sites);
}

void warn_whole_atoms(ZernaState& st, const std::string& command, const std::vector<int>& atoms,
                      const std::string& why) {
  std::string names;
  for (int i : atoms) {
    const double q = site_occupancy(st, i);
    // What a CIF would still show as occupancy 1.
    if (q >= 0.995) continue;
    const AtomRec& a = st.params.ATOME[static_cast<size_t>(i - 1)];
    names += " " + trim(a.NAME) + " " + std::to_string(a.NRES) + " (" + trim(fio::fmt_f(q, 6, 3)) + ")";
  }
  if (names.empty()) return;
  warning(st, UNIT_LISTING, command, "partly occupied atoms written as whole atoms: " + why,
          "atoms (occupancy):" + names);
}

void warn_anharmonic_left_out(ZernaState& st, const std::string& command, const std::string& why) {
  const ParamAnh& h = st.param_anh;
  if (h.ANHSWITCH == 0) return;
  std::string names;
  for (int ia = 1; ia <= h.NANH && static_cast<size_t>(ia) <= h.ANCOEF.size(); ++ia) {
    const std::vector<float>& c = h.ANCOEF[static_cast<size_t>(ia - 1)];
    const int n = h.NATNO[static_cast<size_t>(ia - 1)];
    // Entries without a valid atom number are passed over, as are those whose coefficients are all
    // zero; an empty coefficient list also counts as all zero. Leaving out such an atom loses
    // nothing.
    if (n < 1 || n > st.params.NATOM || std::all_of(c.begin(), c.end(), [](float v) { return v == 0.0f; })) continue;
    const AtomRec& a = st.params.ATOME[static_cast<size_t>(n - 1)];
    names += " " + trim(a.NAME) + " " + std::to_string(a.NRES);
  }
  if (names.empty()) return;
  for (int unit : {UNIT_LISTING, UNIT_CONSOLE})
    warning(st, unit, command, "Gram-Charlier terms left out: " + why + "; the parameter file keeps them",
            "anharmonic atoms:" + names);
}

std::string scale_mode_word(const ZernaState& st) {
  const Params& p = st.params;
  const std::string mode = trim(p.SCALEMODE);
  // The word is also empty when NSCALE is below 2, where scale_from_model has no term to sum.
  return p.NSCALE < 2 || mode == "POLF" ? std::string() : mode;
}

Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char b[16];
  Date d;
  std::snprintf(b, sizeof b, "%02d", t.tm_mday);
  d.dd = b;
  // tm_mon counts from 0 and tm_year from 1900, so tm_mon 0 is written "01" and tm_year 100 is
  // written "2000". The day needs no shift.
  std::snprintf(b, sizeof b, "%02d", t.tm_mon + 1);
  d.mm = b;
  std::snprintf(b, sizeof b, "%04d", t.tm_year + 1900);
  d.yyyy = b;
  return d;
}

void warn_extinction_model_not_kept(ZernaState& st, const std::string& format) {
  const Params& p = st.params;
  bool set = false;
  for (float e : p.EXTINC) set = set || e != 0.0f;
  const bool isotropic = p.EXTMODEL.empty() || upper(p.EXTMODEL).rfind("ISOT", 0) == 0;
  // No warning is given when every extinction value is 0, whatever the model, nor for the
  // combination that readers assume. An empty EXTMODEL counts as isotropic.
  if (!set || (p.EXTTYPE == 1 && p.EXTDIST == 1 && isotropic)) return;
  const std::string type = p.EXTTYPE == 1 || p.EXTTYPE == 2 ? " TYP" + std::to_string(p.EXTTYPE) : p.EXTTYPE == 3 ? " T1+2" : "";
  // EXTDIST 2 with model "anis" and EXTTYPE 3 gives "LORENTZIAN ANIS T1+2". An EXTTYPE outside 1
  // to 3 adds no type word.
  const std::string model = std::string(p.EXTDIST == 2 ? "LORENTZIAN " : "GAUSSIAN ") + upper(p.EXTMODEL.substr(0, 4)) + type;
  warning(st, UNIT_LISTING, "", " the " + format + " file holds the extinction values, not their model: " + model,
          " a reader of it takes GAUSSIAN ISOT TYP1; give the model there by hand");
}

}  // namespace zerna::exportx
