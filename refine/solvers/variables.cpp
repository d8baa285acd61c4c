// Refined variables: numbering, labels, electroneutrality reference,
// status copies.
#include "solvers/variables.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/kappa.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Labels of the 47 positions of an atom, then of the 74 Gram-Charlier
// coefficients of an anharmonic atom.
constexpr std::array<const char*, 47> kAtomLabels = {
    "    X   ", "    Y   ", "    Z   ", "OCCUP.  ", "U(1,1)  ", "U(2,2)  ", "U(3,3)  ", "U(1,2)  ",
    "U(1,3)  ", "U(2,3)  ", "MONOP_1 ", "MONOP_2 ", "DIPOLE X", "DIPOLE Y", "DIPOLE Z", "4P 3ZZ-1",
    "4P  XZ  ", "4P  YZ  ", "4P XX-YY", "4P  XY  ", "(5Z2-3)Z", "(5Z2-1)X", "(5Z2-1)Y", "Z(XX-YY)",
    "8P  2XYZ", " X3-3XYY", " Y3-3XXY", "16P   Z4", "16P  XZ3", "16P  YZ3", "Z2*X2-Y2", "16P XYZ2",
    "16P  X3Z", "16P  Y3Z", "16PX4+Y4", "16P  X3Y", "32P  Z5 ", "32P  XZ4", "32P  YZ4", "32P X2Z3",
    "32P XYZ3", "32P X3Z2", "32 X2YZ2", "32P X4Z4", "32P X3YZ", "32P  X5 ", "32P  Y5 "};

// Order runs by rank: 10 third-order terms, 15 fourth, 21 fifth and 28 sixth, 74 in all. The
// position within this table is the slot number computed in describe, so entries cannot be
// reordered without mislabelling parameters. The suffix shrinks to AN at sixth order to keep eight
// characters.
constexpr std::array<const char*, 74> kAnhLabels = {
    "111 ANH ", "222 ANH ", "333 ANH ", "112 ANH ", "122 ANH ", "113 ANH ", "133 ANH ", "223 ANH ",
    "233 ANH ", "123 ANH ", "1111 ANH", "2222 ANH", "3333 ANH", "1112 ANH", "1113 ANH", "1122 ANH",
    "1123 ANH", "1133 ANH", "1222 ANH", "1223 ANH", "1233 ANH", "1333 ANH", "2223 ANH", "2233 ANH",
    "2333 ANH", "11111ANH", "22222ANH", "33333ANH", "11112ANH", "11113ANH", "11122ANH", "11123ANH",
    "11133ANH", "11222ANH", "11223ANH", "11233ANH", "11333ANH", "12222ANH", "12223ANH", "12233ANH",
    "12333ANH", "13333ANH", "22223ANH", "22233ANH", "22333ANH", "23333ANH", "111111AN", "222222AN",
    "333333AN", "111112AN", "111113AN", "111122AN", "111123AN", "111133AN", "111222AN", "111223AN",
    "111233AN", "111333AN", "112222AN", "112223AN", "112233AN", "112333AN", "113333AN", "122222AN",
    "122223AN", "122233AN", "122333AN", "123333AN", "133333AN", "222223AN", "222233AN", "222333AN",
    "223333AN", "233333AN"};

// Same tensor order as the atomic U labels: 11, 22, 33, 12, 13, 23.
constexpr std::array<const char*, 6> kOverall = {"BOVER   ", "BOVE22  ", "BOVE33  ",
                                                 "BOVE12  ", "BOVE13  ", "BOVE23  "};

// Five characters followed by a number right-justified in columns 6 to 8.
std::string with_number(const std::string& head, int n) {
  std::string s = head;
  // Pads or cuts the head to five characters, so "SCA" with 3 becomes "SCA    3".
  s.resize(5, ' ');
  return s + fio::fmt_i(n, 3);
}

// Label and atom of position p.
struct PositionInfo {
  // Positions that no branch of describe names keep this blank label, and atom 0 means that no
  // atom is attached.
  std::string label = "        ";
  int atom = 0;
};

// Walks the layout of the parameter vector from front to back; each branch relies on the earlier
// ones having taken the lower positions. With NSCALE = 2, position 1 is a scale, 2 is FMU, 3 to 8
// the overall terms, 9 and 10 SW1 and SW2, 11 to 17 extinction, and the kappa sets start at 18.
// The atom blocks follow, then the anharmonic blocks after NPARAB.
PositionInfo describe(const ZernaState& st, int p) {
  PositionInfo info;
  const Params& pm = st.params;
  const int ns = pm.NSCALE;
  const int stride = 6 + pm.NKP2;
  const int kap0 = ns + 16;
  const int atom0 = kap0 + pm.NKAPPAR;
  const int anh_offset = st.param_ref.NPARAB;
  // The fallback to 47 also keeps the division by L below from dividing by zero.
  const int L = st.param_ref.NPARAT > 0 ? st.param_ref.NPARAT : 47;
  if (p < 1) return info;
  if (p < ns) {
    info.label = with_number("SCA", p);
  } else if (p == ns) {
    info.label = "FMU     ";
  } else if (p <= ns + 6) {
    info.label = kOverall[static_cast<size_t>(p - ns - 1)];
  } else if (p == ns + 7) {
    info.label = "SW1     ";
  } else if (p == ns + 8) {
    info.label = "SW2     ";
  } else if (p <= ns + 15) {
    info.label = "EXTINCTI";
  } else if (p < atom0) {
    // Set number s and place k within it, both 1-based. With a stride of 10, p = kap0 + 13 gives s
    // = 2 and k = 4, hence "KPE4#  2".
    const int s = (p - kap0) / stride + 1;
    const int k = (p - kap0) % stride + 1;
    const bool elliptical = static_cast<size_t>(s - 1) < pm.KAPEL.size() && pm.KAPEL[static_cast<size_t>(s - 1)] == 'E';
    std::string head;
    if (k == 1 && !elliptical)
      head = "KP1 #";
    else if (k <= 6)
      head = std::string("KPE") + static_cast<char>('0' + k) + "#";
    else
      head = std::string("KP2") + fio::fmt_i(k - 7, 0).substr(0, 1) + "#";
    info.label = with_number(head, s);
    // A set is tied to one atom only when there are as many sets as atoms; otherwise the atom
    // stays 0.
    if (pm.NATOM == pm.NKAPPA) info.atom = findkatom(st, s);
  } else if (p <= anh_offset) {
    const int atom = (p - atom0) / L + 1;
    const int slot = (p - atom0) % L + 1;
    info.atom = atom;
    if (slot <= 47) info.label = kAtomLabels[static_cast<size_t>(slot - 1)];
    // Slot 5 is U(1,1), which holds the isotropic value when UTYPE is 1; the other U slots keep
    // their tensor labels.
    if (slot == 5 && static_cast<size_t>(atom - 1) < pm.ATOME.size() && pm.ATOME[static_cast<size_t>(atom - 1)].UTYPE == 1)
      info.label = "Uiso    ";
  } else {
    const ParamAnh& anh = st.param_anh;
    if (anh.MAXANH > 0) {
      // Zero-based index into the list of anharmonic atoms, not an atom number: NATNO translates
      // it. The first anharmonic position is NPARAB + 1, hence the - 1.
      const int ia = (p - anh_offset - 1) / anh.MAXANH;
      const int slot = (p - anh_offset - 1) % anh.MAXANH + 1;
      if (slot <= 74) info.label = kAnhLabels[static_cast<size_t>(slot - 1)];
      if (static_cast<size_t>(ia) < anh.NATNO.size()) info.atom = anh.NATNO[static_cast<size_t>(ia)];
    }
  }
  return info;
}

}  // namespace

std::string position_label(const ZernaState& st, int p) {
  if (p < 1 || p > st.param_ref.NPAR) return std::string(8, ' ');
  return describe(st, p).label;
}

void kidefinit(ZernaState& st) {
  Refinement& rf = st.refinement;
  RefineVars& rv = st.refvars;
  const int npar = std::max(st.param_ref.NPAR, 0);
  const size_t np = static_cast<size_t>(npar);
  // Keeps flags already set; positions added by a longer vector start as not refined.
  rf.KIREF01.resize(np, 0);
  st.io.to_check(fio::free_line({"ALLOCATING KIATO=0/1  FOR", npar, " PARAMETERS"}));
  rv.KIATO.assign(np, 0);
  for (size_t first = 0; first < np; first += 70) {
    std::string digits;
    for (size_t p = first; p < std::min(np, first + 70); ++p) digits += rf.KIREF01[p] != 0 ? '1' : '0';
    st.io.to_check(digits);
  }
  int nvar = 0;
  for (int32_t f : rf.KIREF01) nvar += f != 0 ? 1 : 0;
  rf.NVAR = nvar;
  rf.nvar_folded = 0;
  st.io.to_check(fio::free_line({"Number of variables:", nvar}));
  // Size of one packed triangle of the symmetric matrix, 6 for 3 variables. The cast comes before
  // the product because 70000 variables already exceed 32 bits.
  rv.npacked = static_cast<int64_t>(nvar) * (nvar + 1) / 2;
  rf.KIREF.assign(np, 0);
  int v = 0;
  for (size_t p = 0; p < np; ++p)
    if (rf.KIREF01[p] != 0) rf.KIREF[p] = ++v;
  try {
    // One entry more than there are variables: index 0 stays blank and serves every unrefined
    // position, whose KIREF is 0, in the listing loop below.
    st.labelref.KILAB.assign(static_cast<size_t>(nvar) + 1, std::string(8, ' '));
    rv.IKREF.assign(static_cast<size_t>(nvar), 0);
  } catch (const std::bad_alloc&) {
    errw(st, 0, "FAIL TO ALLOCATE MEMORY IN KIDEFINIT");
  }
  // Inverse of KIREF, with 1-based positions as values: flags 0, 1, 1 give KIREF 0, 1, 2 and IKREF
  // 2, 3.
  for (size_t p = 0; p < np; ++p)
    if (rf.KIREF[p] > 0) rv.IKREF[static_cast<size_t>(rf.KIREF[p] - 1)] = static_cast<int32_t>(p + 1);
  for (size_t p = 0; p < np; ++p) {
    if (rf.KIREF[p] <= 0) continue;
    const PositionInfo info = describe(st, static_cast<int>(p + 1));
    st.labelref.KILAB[static_cast<size_t>(rf.KIREF[p])] = info.label;
    rv.KIATO[p] = info.atom;
  }
  st.io.to_check("");
  st.io.to_check(std::string(21, ' ') + "Nparam  Nvar  Natom   Variable");
  // One line per parameter, "(A,3I7,3X,A)" field by field: a large model
  // has thousands.
  std::string line;
  for (size_t p = 0; p < np; ++p) {
    line.assign("I KIREF KIATO KILAB");
    fio::append_i(line, static_cast<int>(p + 1), 7);
    fio::append_i(line, rf.KIREF[p], 7);
    fio::append_i(line, rv.KIATO[p], 7);
    line += "   ";
    line += st.labelref.KILAB[static_cast<size_t>(rf.KIREF[p])];
    st.io.to_check(line);
  }
  st.io.to_check(" Done  Subroutine KIDEFINIT");
  st.io.to_check("");
}

void selectpv(ZernaState& st) {
  Refinement& rf = st.refinement;
  RefineVars& rv = st.refvars;
  const Indices& x = st.indices;
  // Returns a reference, so that assigning through it fixes a parameter. It does no range check;
  // callers test p first.
  auto flag = [&rf](int32_t p) -> int32_t& { return rf.KIREF01[static_cast<size_t>(p - 1)]; };
  auto count = [&](const std::vector<int32_t>& table) {
    int n = 0;
    for (int32_t p : table)
      if (p >= 1 && static_cast<size_t>(p) <= rf.KIREF01.size() && flag(p) != 0) ++n;
    return n;
  };
  // Counted before any flag is cleared, so both counts still include a monopole fixed further
  // down.
  rv.nref_pval = count(x.ind_pval);
  rv.nref_p00 = count(x.p00);
  st.io.to_check(fio::fmt("(A,2I7,2X,A)", {"SELECTPV  NVARVAL & NVARP00=", rv.nref_pval, rv.nref_p00, st.options.METHOD}));
  rv.ref_atom = 0;
  rv.ref_param = 0;
  if (st.options.METHOD == "LS" || rv.nref_pval + rv.nref_p00 == 0) return;
  // A lone monopole would itself become the reference, so it is fixed outright. With its flag
  // cleared the search below finds no candidate and ref_atom stays 0.
  if (rv.nref_pval + rv.nref_p00 == 1) {
    warning(st, UNIT_LISTING, "", "Cannot refine only ONE monopole Pval or P00  with CG", "=> NO Monopole refined.");
    for (int32_t p : x.ind_pval)
      if (p >= 1 && static_cast<size_t>(p) <= rf.KIREF01.size()) flag(p) = 0;
    for (int32_t p : x.p00)
      if (p >= 1 && static_cast<size_t>(p) <= rf.KIREF01.size()) flag(p) = 0;
  }
  const bool use_pval = rv.nref_pval >= 1;
  const std::vector<int32_t>& table = use_pval ? x.ind_pval : x.p00;
  const Params& pm = st.params;
  // Each pass relaxes the choice: first a fully occupied atom with MULT at most 1 and no valence
  // link, then the same whatever its link, finally the first refined monopole. Entry j of the
  // table belongs to atom j + 1.
  for (int pass = 1; pass <= 3 && rv.ref_atom == 0; ++pass) {
    for (size_t j = 0; j < table.size() && j < pm.ATOME.size(); ++j) {
      const int32_t p = table[j];
      if (p < 1 || static_cast<size_t>(p) > rf.KIREF01.size() || flag(p) == 0) continue;
      const AtomRec& a = pm.ATOME[j];
      const bool full = a.OCC >= 1.0f && a.MULT <= 1.0f;
      const bool free_valence = use_pval ? a.VLINK < 1 : a.VLINK == 0;
      const bool ok = pass == 3 || (pass == 2 && full) || (pass == 1 && full && free_valence);
      if (!ok) continue;
      const int atom = static_cast<int>(j) + 1;
      // The sign tells which table supplied the reference: 4 is the Pval of atom 4, -4 its P00.
      rv.ref_atom = use_pval ? atom : -atom;
      rv.ref_param = p;
      // kidefinit numbers from these same flags, so it must run after this for the reference to
      // get no variable number.
      flag(p) = 0;
      break;
    }
  }
  st.io.to_check(fio::free_line({"done SELECTPV  ref_atom= #", rv.ref_atom, "   parameter #", rv.ref_param}));
}

// Only copies, resetting no counter, so a later difference between a counter and its old value
// marks a change since this call.
void setold(ZernaState& st) {
  SetupStatus& s = st.setup_status;
  s.data_count_old = st.runstatus.NDATAFILE;
  s.para_loaded_old = st.currentstatus.IPARREAD;
  s.solv_count_old = st.currentstatus.NSOLVFILE;
  s.sele_count_old = s.sele_count;
  s.refi_count_old = s.refi_count;
  s.cell_count_old = st.currentstatus.NCELLREAD;
  s.symm_count_old = st.currentstatus.NSYMMREAD;
  s.wght_count_old = st.wsig.wsig_decl;
}

}  // namespace zerna
