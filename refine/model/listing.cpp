// Parameter listing: the summary of a freshly read model on "zerna.out"
// (cell, symmetry hints, counts, electron totals, solvent model) and the
// kappa-set table on the check file.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/model_services.h"
#include "model/versions.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Writes the model summary to the listing and the kappa-set table to the check file, with
// readparprt calling the helpers in print order. With the option NVAL only the electron totals are
// written. The full run also changes state: symmetry_summary sets ISCENTRO, solvent_summary may
// zero KSOL and BSOL or clear SOLVT, and the kappa table refreshes IFZ. It therefore has to follow
// the reading of the atoms, symmetry and solvent sections.
constexpr float kRadToDeg = 57.29578f;

std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

std::string ltrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}

bool has(const std::string& s, const char* sub) { return s.find(sub) != std::string::npos; }

// Charge written in a chemical type: the first pattern found decides,
// "2+", "3+", "++", "+" and then likewise for "-".
int charge_in_name(const std::string& chem) {
  // Patterns with a digit or a double sign must come before the bare sign they contain: tested the
  // other way round, "Fe2+" would match "+" and give 1 instead of 2.
  if (has(chem, "2+")) return 2;
  if (has(chem, "3+")) return 3;
  if (has(chem, "++")) return 2;
  if (has(chem, "+")) return 1;
  if (has(chem, "2-")) return -2;
  if (has(chem, "3-")) return -3;
  if (has(chem, "--")) return -2;
  if (has(chem, "-")) return -1;
  return 0;
}

void electron_totals(ZernaState& st) {
  const Params& p = st.params;
  // The smaller of the declared count and the table size, so the loops stay inside ATOME.
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  double total = 0.0;
  for (int i = 0; i < natom; ++i) total += static_cast<double>(p.ATOME[static_cast<size_t>(i)].PVAL) + p.ATOME[static_cast<size_t>(i)].PLM[0];
  st.io.to_listing(" Total number of Valence Electrons in Molecule  " + fio::fmt_f(total, 12, 4));
  // The neutral count needs the PARZ rows, so it is printed only once a table has been read.
  if (st.currentstatus.NTABREAD > 0) {
    const auto& parz = st.param_ref.PARZ;
    double neutral = 0.0;
    for (int i = 0; i < natom; ++i) {
      const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
      // An atom whose type has no PARZ row adds nothing to the neutral total.
      if (a.CHEMNO < 1 || static_cast<size_t>(a.CHEMNO) > parz.size()) continue;
      const auto& z = parz[static_cast<size_t>(a.CHEMNO - 1)];
      // The charge is added back to reach the neutral count: a row whose first two entries sum to
      // 6, for a type written with "2+", counts as 6 + 2 = 8.
      const double nval = static_cast<double>(z[0]) + z[1] + charge_in_name(a.CHEM);
      // Each atom counts by occupancy over multiplicity, so a full atom with multiplicity 2 adds
      // half its electrons. A multiplicity of zero gives no share instead of a division by zero.
      neutral += (a.MULT != 0.0f ? static_cast<double>(a.OCC) / a.MULT : 0.0) * nval;
    }
    st.io.to_listing(" Number of Valence Electrons of Neutral Molecule" + fio::fmt_f(neutral, 12, 4));
    st.io.to_listing("");
  }
}

void symmetry_summary(ZernaState& st) {
  SymmModule& sy = st.symmmodule;
  st.io.to_listing("");
  st.io.to_listing("---> Crystal Symmetry ");
  bool inversion = false, cc = false, ca = false, cb = false;
  for (int i = 1; i <= sy.NSYM && i <= static_cast<int>(sy.SYMLIN.size()); ++i) {
    const std::string& card = sy.SYMLIN[static_cast<size_t>(i - 1)];
    st.io.to_listing(" Card No " + fio::fmt_i(i, 3) + " /" + fio::fmt_i(sy.NSYM, 3) + "  = " + card);
    const std::string c = rtrim(ltrim(card));
    const size_t px = c.find("-X");
    // Each search starts after the previous match, so the three must appear in the order X, Y, Z.
    // A failed search passes npos on, which avoids adding 2 to it. A card such as "-X+1/2 , -Y,
    // -Z" matches too, so an inversion centre away from the origin is recognised.
    const size_t py = px == std::string::npos ? px : c.find("-Y", px + 2);
    const size_t pz = py == std::string::npos ? py : c.find("-Z", py + 2);
    if (c == "-X , -Y,  -Z" || pz != std::string::npos) inversion = true;
    // The centring cards are compared as whole texts, so only this exact spacing is recognised.
    if (c == "X+1/2 , Y+1/2,  Z") cc = true;
    if (c == "X , Y+1/2,  Z+1/2") ca = true;
    if (c == "X+1/2 , Y,  Z+1/2") cb = true;
  }
  std::string name = st.filenames.PARFILE;
  if (inversion && std::abs(getversion(name)) < 2) {
    st.io.to_listing("Notice:  SYMM  nsym/2   CENTRO ");
    st.io.to_listing("by declaring the SYMMetry  CENTROsymmetric  ");
    st.io.to_listing("the number of symmetry cards declared could be divided by 2");
    st.io.to_listing("by removing the operations obtained by inversion");
    st.io.to_listing("");
  }
  // The translations are reported independently; a symmetry list with all three cards gets three
  // warnings.
  for (const auto& [found, letter] : {std::pair<bool, char>{ca, 'A'}, {cb, 'B'}, {cc, 'C'}})
    if (found)
      warning(st, UNIT_LISTING, "", std::string("by replacing lattice mode  \"P\"  by  \"") + letter + "\"",
              "the number of symmetry cards declared could be divided by 2");
  // A structure counts as centrosymmetric if it was declared so or if an inversion card was found.
  // ISCENTRO is stored for later use, while the declared CENTRO is left alone.
  const bool centro = sy.CENTRO != 0 || inversion;
  sy.ISCENTRO = centro ? 1 : 0;
  st.io.to_listing(std::string("The structure is") + (centro ? "    " : " NOT") + " centrosymmetric ");
  st.io.to_listing("Lattice mode = " + sy.LATTICE);
  // LATMULT is rounded to an integer before the product; a value of 2 with 4 symmetry cards gives
  // Z = 8.
  st.io.to_listing("Number Asymmetric Units / Unit_Cell = Z =" +
                   fio::fmt_i(static_cast<long long>(std::lround(sy.LATMULT)) * sy.NSYM, 4));
}

void count_lines(ZernaState& st, const std::vector<std::pair<std::string, long long>>& rows) {
  // The widest label sets the column, so the colons line up whichever rows are present.
  size_t w = 0;
  for (const auto& r : rows) w = std::max(w, r.first.size());
  for (const auto& r : rows) st.io.to_listing(zlib::fit_width(r.first, w) + ":" + fio::fmt_i(r.second, 9));
}

void solvent_summary(ZernaState& st) {
  Params& p = st.params;
  CheckPars& cp = st.checkpars;
  const std::string indent(31, ' ');
  // Below 200 atoms a correction only brings a warning; the parameters and flags are left as they
  // were.
  if (p.NATOM < 200) {
    // A SOLVT line of zeros (as some imports write it) corrects nothing.
    if (cp.SBULK != 0 || (cp.SOLVT != 0 && p.KSOL != 0.0f))
      warning(st, UNIT_LISTING, "", "Bulk Solvent Correction ", " normally not applied for small molecules");
  } else if (cp.SBULK == 0 && cp.SOLVT == 0) {
    st.io.to_listing(" Bulk Solvent Modeling : None ");
    // With neither method declared, both coefficients are cleared so that no left-over values
    // remain.
    p.KSOL = p.BSOL = 0.0f;
  } else if (cp.SBULK == 0) {
    st.io.to_listing(" Bulk Solvent Modeling : Exponential Scaling Model  ");
    st.io.to_listing(indent + "Fc*[1-Ksol*exp(-Bsol*s^2)] ");
  } else {
    st.io.to_listing(" Bulk Solvent Modeling : Bulk Solvent Envelope method Fc(mol)+Fc(bulk) ");
    // The envelope method wins when both are declared; clearing SOLVT makes that choice hold for
    // code that tests the flag afterwards.
    if (cp.SOLVT != 0) {
      st.io.to_listing("Both methods present in parameter file :");
      st.io.to_listing(indent + "Bulk Solvent Envelope method applied");
      cp.SOLVT = 0;
    }
  }
  if ((cp.SBULK != 0 || cp.SOLVT != 0) && p.KSOL + p.BSOL == 0.0f)
    st.io.to_listing(indent + "but has no effect as Ksol and Bsol are zero");
  st.io.to_listing(std::string(54, '='));
}

}  // namespace

void readparprt(ZernaState& st, const std::string& option) {
  Params& p = st.params;
  const CellModule& c = st.cellmodule;
  const SymmModule& sy = st.symmmodule;
  const bool nval = zlib::fit_width(option, 4) == "NVAL";
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));

  if (!nval) {
    st.io.to_listing("");
    st.io.to_listing("---> Cell parameters");
    st.io.to_listing(" (a,b,c)=  " + fio::fmt("(3F10.4)", {c.ABC[0], c.ABC[1], c.ABC[2]}) + "  Angstrom ");
    float ang[3];
    // The cell stores cosines. Rounding can leave one slightly outside -1 to 1, where acos gives
    // NaN, hence the clamp. A cosine of 0 prints as 90 degrees.
    for (int k = 0; k < 3; ++k)
      ang[k] = std::acos(std::clamp(c.COSABG[static_cast<size_t>(k)], -1.0f, 1.0f)) * kRadToDeg;
    st.io.to_listing(" Alpha, Beta, Gamma = " + fio::fmt("(3F10.3)", {ang[0], ang[1], ang[2]}) + "  degrees ");
    st.io.to_listing(" Cell volume = " + fio::fmt_f(c.VOLUME, 13, 3) + " A3 ");
    st.io.to_listing(" Wavelength =" + fio::fmt_f(c.WAVELENGTH, 10, 5) + " Angstrom");
    // The error line appears only if the six sigmas sum to more than zero, so a cell without
    // errors prints none.
    float sig = 0.0f;
    for (float s : c.CELLSIG) sig += s;
    if (sig > 0.0f)
      st.io.to_listing(" Unit Cell Error  ZERR:" +
                       fio::fmt("(3F9.5,3F8.4)", {c.CELLSIG[0], c.CELLSIG[1], c.CELLSIG[2], c.CELLSIG[3],
                                                  c.CELLSIG[4], c.CELLSIG[5]}));
    if (sy.SGNUMBER > 0) st.io.to_listing(" Space Group  " + sy.SGSYMBOL + "  #" + fio::fmt_i(sy.SGNUMBER, 3));

    st.io.to_listing("");
    st.io.to_listing("---> Unit  Cell  content     = " + st.chem.FORMULA_CELL);
    st.io.to_listing("     Asymmetric Unit content = " + st.chem.FORMULA_ASYM);
    // Asymmetric units per cell, with lattice and centre factors of at least 1 so that an unset
    // zero does not cancel the product: 4 * 2 * 2 = 16.
    const long long g = static_cast<long long>(sy.NSYM) * std::max(sy.NLAT, 1) * std::max(sy.NCENT, 1);
    // An atom on a special position or partly occupied counts by its share
    // of the asymmetric unit (occupancy / multiplicity), as in the contents
    // above: Fe on the -3 site of Pa-3 is 1/6 of an atom, not a whole one.
    double asym = 0.0;
    for (const FormulaAtom& fa : st.chem.FORMUAT)
      if (fa.Z > 0) asym += static_cast<double>(fa.W) * fa.Z;
    // The cell total is rounded after the multiplication: 100.5 electrons and 16 units give 1608,
    // whereas the rounded 101 would give 1616.
    st.io.to_listing("     Number of Electrons (Core&Valence)   Asym.Unit=" +
                     fio::fmt_i(static_cast<long long>(std::llround(asym)), 6) + "   Cell=" +
                     fio::fmt_i(static_cast<long long>(std::llround(asym * static_cast<double>(g))), 6));

    symmetry_summary(st);

    // Only UTYPE 1 is counted; the remaining atoms are listed as anisotropic by subtraction.
    int niso = 0;
    for (int i = 0; i < natom; ++i)
      if (p.ATOME[static_cast<size_t>(i)].UTYPE == 1) ++niso;
    st.io.to_listing("");
    st.io.to_listing("---> Atomic parameters ");
    std::vector<std::pair<std::string, long long>> rows = {
        {" Number of atoms", p.NATOM},
        {" Number of atoms with isotropic thermal motion", niso},
        {" Number of atoms with anisotropic thermal motion", natom - niso},
        {" Number of dummy atoms", p.NDUM},
        {" Number of coeff. for the polynomial scale factor", p.NSCALE - 1},
        {" Number of kappa sets", p.NKAPPA},
        {" The maximal number of multipoles per atom is", st.param_ref.NPOPAT},
        {" Total Number of Parameters (refined or not)", st.param_ref.NPAR}};
    // The anharmonic rows are added before count_lines runs, so their longer labels also widen the
    // column.
    if (st.param_anh.ANHSWITCH != 0) {
      rows.push_back({" Number of anharmonically vibrating atoms", st.param_anh.NANH});
      rows.push_back({" Highest order of Gram-Charlier coefficients", st.param_anh.MAXO});
      rows.push_back({" Number of Anharmonic coefficients per atom", st.param_anh.MAXANH});
    }
    count_lines(st, rows);
  }

  electron_totals(st);

  if (!nval) {
    solvent_summary(st);

    // Kappa sets: scattering type of the first atom using each set.
    std::vector<int> first(static_cast<size_t>(std::max(p.NKAPPA, 0)), 0);
    // Running backwards leaves the lowest atom number in place: for a set used by atoms 2 and 5, 5
    // is stored first and then replaced by 2. This agrees with findkatom.
    for (int i = natom; i >= 1; --i) {
      const int k = p.ATOME[static_cast<size_t>(i - 1)].KAPSET;
      if (k >= 1 && k <= p.NKAPPA) first[static_cast<size_t>(k - 1)] = i;
    }
    if (p.IFZ.size() < first.size()) p.IFZ.resize(first.size(), 0);
    st.io.to_check("");
    st.io.to_check("           K#     IFZ       Nval P00 ");
    for (int k = 1; k <= p.NKAPPA; ++k) {
      const int a = first[static_cast<size_t>(k - 1)];
      // The same rule as kappa_set_type: the type of the set's first atom, or 0 for a set without
      // atoms. A type kept from before the listing is overwritten.
      p.IFZ[static_cast<size_t>(k - 1)] = a > 0 ? p.ATOME[static_cast<size_t>(a - 1)].CHEMNO : 0;
      st.io.to_check("kappa #" + fio::fmt_i(k, 7) + fio::fmt_i(p.IFZ[static_cast<size_t>(k - 1)], 7) +
                     std::string(9, ' ') + fullatom(st, a));
    }

    // Runs after the table, so the check file already shows the sets when an atom without one
    // stops the run.
    for (int i = 1; i <= natom; ++i)
      if (p.ATOME[static_cast<size_t>(i - 1)].KAPSET == 0) {
        st.io.to_listing("ERROR  \"KAPPA Number\" NOT DECLARED FOR ATOM: " + fullatom(st, i));
        errorw(st, i, " KAPPA Number NOT DECLARED FOR ATOM:", fullatom(st, i));
      }
  }
}

}  // namespace zerna
