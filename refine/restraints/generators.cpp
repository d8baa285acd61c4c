// PREP REST DIST, RIGB, UPLU and URAT: one restraint line per bond, from
// the connectivity and the chemical types, in a generated block at the
// head of the restraints file.
#include "restraints/generators.h"

#include <set>
#include <utility>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "core/input_checks.h"
#include "model/line_tools.h"
#include "restraints/bond_access.h"
#include "restraints/conres_files.h"
#include "restraints/reader_support.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;

std::string bare(const std::string& name) {
  const size_t p = name.find_last_of("/\\");
  return p == std::string::npos ? name : name.substr(p + 1);
}

const AtomRec& rec(const ZernaState& st, int a) { return st.params.ATOME[static_cast<size_t>(a - 1)]; }
bool is_h(const ZernaState& st, int a) { return zlib::is_hydrogen_isotope(rec(st, a).CHEM); }

// Bonds (i, j) of the asymmetric unit, each seen once from its lower atom:
// the atom's partner entries mapped to their atoms. Bonds to symmetry
// images are dropped unless `images`, which takes them as bonds to the
// image's atom.
template <class F>
void for_bonds(ZernaState& st, bool images, F f) {
  ensure_bonds(st);
  const int n = st.params.NATOM;
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= 12; ++k) {
      const int e = bond_entry(st, i, k);
      if (e == 0) break;
      if (!images && e > n) continue;
      const int j = unique_atom(st, e);
      if (j == 0 || j < i) continue;
      f(i, j);
    }
}

// The X-H pairs: X the carrier, H the hydrogen.
template <class F>
void for_xh(ZernaState& st, bool images, F f) {
  for_bonds(st, images, [&](int i, int j) {
    if (is_h(st, i)) std::swap(i, j);
    if (is_h(st, j)) f(i, j);
  });
}

std::string name5(const ZernaState& st, int a) { return ptext::pad(rec(st, a).NAME, 5); }

}  // namespace

bool generator_restfile(ZernaState& st, char notice) {
  Restr& r = st.restr;
  FileNames& fn = st.filenames;
  if (!ptext::is_blank(st.runfiles.RESTFILE_DECL) || r.restfile_defaulted) return false;
  fn.RESTFILE = (rtrim(fn.DIR) + "RESTRAIN.txt").substr(0, 299);
  r.restfile_defaulted = true;
  if (notice == 'L') {
    st.io.to_listing(fio::free_line({"RESTRAINts file was not declared yet"}));
    st.io.to_listing(fio::free_line({"Using default file name :", fn.RESTFILE}));
    st.io.to_listing(fio::free_line({"The Restraints file will need ", " to be specified  in subsequent Zerna runs "}));
  } else if (notice == 'W') {
    warning(st, UNIT_LISTING, "", "Restraints file was not declared yet", " default file name :  \"RESTRAIN.txt\"");
    st.io.to_listing(" Restraints file name needs to be  specified in subsequent Zerna tasks ");
    st.io.to_listing("");
    // The refinements of this run apply the defaulted file.
    st.runfiles.RESTFILE_DECL = fn.RESTFILE;
  }
  return true;
}

void redundancy_warning(ZernaState& st, const std::string& headline, const std::string& line1,
                        const std::string& line2) {
  warning(st, UNIT_LISTING, rtrim(headline), line1, line2);
}

void prep_rest_dist(ZernaState& st, bool xray) {
  st.io.to_check(fio::free_line({xray ? "Starting Subroutine PREP_REST_DIST_XRAY " : "Starting Subroutine PREP_REST_DIST "}));
  st.io.to_listing("");
  st.io.to_listing(" PREParing RESTraints  of  DISTANce ");
  if (xray) st.io.to_listing(" d(X-H) from X-ray.  Spherical atom refinement)");
  st.io.to_listing("");
  ensure_bonds(st);
  generator_restfile(st, 'L');
  GeneratedBlock gb;
  const std::string& file = st.filenames.RESTFILE;
  gb.open(st, file, {"DISTAN"}, true);
  st.io.to_listing("");
  st.io.to_listing(" Writing Automatic DISTANce Restraints  in file " + bare(rtrim(file)));
  gb.begin(false, "! PREP REST DIST");
  const bool had_kind = gb.kind_present();
  int ngenerated = 0;
  bool all_found = true;
  std::string unresolved;
  std::set<int> told;
  const std::map<int, std::vector<HPartner>> shared_h = shared_hydrogens(st);
  for_xh(st, xray, [&](int x, int h) {
    // A hydrogen shared by two atoms (a short hydrogen bond): the distance
    // of a free X-H bond holds for neither of them.
    const auto it = shared_h.find(h);
    if (it != shared_h.end()) {
      if (told.insert(h).second) {
        const std::string t = shared_hydrogen_text(st, h, it->second) + ", a hydrogen shared by two atoms: no DISTAN line";
        st.io.to_listing("Notice: " + t);
        gb.add_note("! " + t);
      }
      return;
    }
    const std::string cx = rtrim(rec(st, x).CHEM);
    const XhCounts cnt = xh_counts(st, x, h);
    const int nb = cnt.nb, nh = cnt.nh, nc = cnt.nc;
    float target = 0.0f;
    std::string comment(10, ' ');
    auto set = [&](float neutron, float xr, const char* c) {
      target = xray ? xr : neutron;
      comment = c;
    };
    if (cx == "O") {
      set(0.967f, 0.82f, "! O-H     ");
      if (acid_hydroxyl(st, x, nb)) set(1.015f, 0.82f, "! O=X-O-H ");
    } else if (cx == "C") {
      if (nb == 4 && nh == 3 && nc == 1) set(1.059f, 0.96f, "! C-CH3   ");
      else if (nb == 4 && nh == 3 && nc == 0) set(1.066f, 0.96f, "! X-CH3   ");
      else if (nb == 4 && nh == 2) set(1.092f, 0.97f, "! >CH2    ");
      else if (nb == 4 && nh == 1) set(1.099f, 0.98f, " ! ->CH   ");
      else if (nb == 3 && nh == 1) set(1.083f, 0.93f, "! >CH arom");
      else if (nb == 3 && nh == 2) set(1.077f, 0.93f, "! =C<H    ");
    } else if (cx == "N") {
      if (nb == 4) {
        const char* c = nh == 1 ? "! ->NH    " : nh == 2 ? "!  >NH2   " : nh == 3 ? "!  -NH3   " : nh == 4 ? "!   NH4   " : "          ";
        set(1.033f, 0.89f, c);
      } else if (nb == 3) {
        set(1.009f, 0.89f, nh == 1 ? "! >NH     " : nh == 2 ? "! -NH2    " : "          ");
      }
    } else if (cx == "S") {
      set(1.330f, 1.23f, "! -SH     ");
    }
    const std::string ttext = target > 0.1f ? fio::fmt_f(target, 7, 3) : std::string("  1.?  ");
    std::string l = fio::fmt("(A,A5,I5,5X,A5,I5,5X,A7,F7.3)", {"DISTAN   ", name5(st, x), rec(st, x).NRES, name5(st, h),
                                                              rec(st, h).NRES, ttext, 0.002f});
    if (!xray) l += "   " + comment;
    if (target <= 0.1f) {
      all_found = false;
      unresolved = l;
    }
    if (!had_kind) {
      gb.add(l);
      ++ngenerated;
    } else {
      gb.add(l);
    }
  });
  std::vector<std::string> comments;
  if (ngenerated > 0 || !all_found) {
    if (!xray) {
      comments = {"! DISTAN target = 1.059   C-CH3  ", "! DISTAN target = 1.066   X-CH3  ",
                  "! DISTAN target = 1.092   >CH2  ", "! DISTAN target = 1.099  ->CH  ",
                  "! DISTAN target = 1.083   >CH  aromatic ", "! DISTAN target = 1.077  C=C<H  ",
                  "! DISTAN target = 0.967   -O-H  ", "! DISTAN target = 1.033 NH4+ -NH3+ >NH2+ ->NH+",
                  "! DISTAN target = 1.009  -NH2 >NH  ", " ! references: ",
                  " ! F.H. Allen, O. Kennard, D.G. Watson, L. Brammer, A.G. Orpen, R. Taylor",
                  " ! J Chem Soc, Perkin Trans 2, 1987, S1-19",
                  " ! F.H. Allen, D.G. Watson, L. Brammer, A.G. Orpen, R. Taylor",
                  " ! International Tables for Crystallography (2006)", " ! Vol. C, ch. 9.5, pp. 790-811", ""};
    } else {
      comments = {"! DISTAN target = 0.96   C-CH3  ", "! DISTAN target = 0.96   X-CH3  ",
                  "! DISTAN target = 0.97   >CH2  ", "! DISTAN target = 0.98  ->CH  ",
                  "! DISTAN target = 0.93   >CH  aromatic ", "! DISTAN target = 0.93  C=C<H  ",
                  "! DISTAN target = 0.82   -O-H  ", "! DISTAN target = 0.89  NH4+ -NH3+ >NH2+ ->NH+",
                  "! DISTAN target = 0.89  -NH2 >NH  ", " ! references: riding-hydrogen distances of X-ray refinement"};
    }
  }
  if (ngenerated > 0 && !all_found)
    warning(st, UNIT_LISTING, rtrim(unresolved), " some H-X DISTAN restraints were not properly generated",
            " Please check restraints file ");
  if (gb.redundant() > 0)
    redundancy_warning(st, fio::fmt("(A,I4)", {"Number of redundancies : ", gb.redundant()}),
                       " DISTAN restraints are already present in file", " Please apply PREP REST DIST only once");
  gb.write(st, comments);
  if (ngenerated > 0) st.io.to_listing(fio::free_line({ngenerated, " distance restraints were generated"}));
  st.io.to_check(fio::free_line({"Done Subroutine PREP_REST_DIST"}));
}

void prep_rest_rigidb(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine PREP_REST_RIGIDB "}));
  st.io.to_listing("");
  st.io.to_listing(" PREParing RESTraints  of  Rigid Bonds ");
  st.io.to_listing("");
  ensure_bonds(st);
  float sigma = 0.001f;
  if (zlib::nbwords(line) > 3) {
    SeqRead r(line);
    r.skip(3).real(sigma);
    if (!r) errorw(st, 0, " CANNOT READ SIGMA OF RIGIGB restraints preparation", rtrim(line));
    if (sigma == 0.0f) errorw(st, 0, " ZERO SIGMA FOR RIGIGB restraints preparation", rtrim(line));
    // The sigma is written into every generated line (F9.5).
    check_positive(st, sigma, 999.0, NumberSource{rtrim(st.filenames.INPFILE), 0, line}, "SIGMA OF PREP REST RIGB");
  }
  st.io.to_listing(fio::fmt("(A,F10.6)", {"PREP REST RIGB  sigma=", sigma}));
  generator_restfile(st, 'L');
  GeneratedBlock gb;
  const std::string& file = st.filenames.RESTFILE;
  gb.open(st, file, {"RIGIDB"}, true);
  st.io.to_listing("");
  st.io.to_listing(" Writing Automatic RIGIDB Restraints  in file " + bare(rtrim(file)));
  gb.begin(false, "! PREP REST RIGB");
  const bool had_kind = gb.kind_present();
  int ngenerated = 0;
  for_bonds(st, false, [&](int i, int j) {
    if (is_h(st, i) || is_h(st, j)) return;
    const std::string l = fio::fmt("(2A,I5,5X,A,I5,5X,F9.5)", {"RIGIDB   ", name5(st, i), rec(st, i).NRES, name5(st, j),
                                                                rec(st, j).NRES, sigma});
    gb.add(l);
    if (!had_kind) ++ngenerated;
  });
  if (gb.redundant() > 0)
    redundancy_warning(st, fio::fmt("(A,I4)", {"Number of redundancies : ", gb.redundant()}),
                       " Rigid-Bond restraints are already present in file", " Please apply PREP REST RIGB only once");
  gb.write(st);
  if (ngenerated > 0) st.io.to_listing(fio::free_line({ngenerated, " rigid-bond restraints were generated"}));
  st.io.to_check(fio::free_line({"Done Subroutine PREP_REST_RIGIDB"}));
}

void prep_rest_uplu(ZernaState& st) {
  st.io.to_check("Starting Subroutine PREP_REST_UIJPLUS_RB");
  st.io.to_listing("");
  st.io.to_listing(" PREParing UIJPLU RESTraints  for all anisotropic hydrogen atoms ");
  ensure_bonds(st);
  if (generator_restfile(st, 0))
    warning(st, UNIT_LISTING, "PREP REST UPLU", " Restraints default file name:  " + rtrim(st.filenames.RESTFILE),
            " Restraints file needs to be declared in  subsequent refinements");
  GeneratedBlock gb;
  const std::string& file = st.filenames.RESTFILE;
  gb.open(st, file, {"UIJPLU"}, true);
  st.io.to_listing("");
  st.io.to_listing(" Writing Automatic UIJPLU Restraints  in file " + bare(rtrim(file)));
  gb.begin(false, "! PREP REST UPLU");
  int ngenerated = 0;
  for_xh(st, true, [&](int x, int h) {
    if (rec(st, x).UTYPE != 2 || rec(st, h).UTYPE != 2) return;
    ++ngenerated;
    gb.add(fio::fmt("(2A,I5,5X,A,I5,2F9.4,F9.5)", {"UIJPLU   ", name5(st, x), rec(st, x).NRES, name5(st, h),
                                                   rec(st, h).NRES, 0.006f, 0.012f, 0.0001f}));
  });
  if (gb.redundant() > 0)
    redundancy_warning(st, fio::fmt("(A,I5)", {"Number of redundancies : ", gb.redundant()}),
                       " UIJPLU restraints are already present in file", " Please apply PREP REST UPLU only once");
  gb.write(st);
  st.io.to_listing(fio::fmt("(A,I5,/)", {"number of generated UIJPLU Restraints:", ngenerated}));
  st.io.to_check("Done Subroutine PREP_REST_UPLU");
}

void prep_rest_urat(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine PREP_REST_URAT "}));
  st.io.to_listing("");
  st.io.to_listing("PREParing URATIO Restraints  Uiso(H)= k*Ueq(X)");
  ensure_bonds(st);
  generator_restfile(st, 'L');
  GeneratedBlock gb;
  const std::string& file = st.filenames.RESTFILE;
  gb.open(st, file, {"URATIO"}, true);
  st.io.to_listing("Writing Automatic URATIO  Restraints  in file: " + bare(rtrim(file)));
  gb.begin(false, "! PREP REST URAT");
  int ngenerated = 0;
  for_xh(st, true, [&](int x, int h) {
    const std::string cx = rtrim(rec(st, x).CHEM);
    // An ordered CH2 between two disorder parts is a CH2 in each of them.
    const int nh = xh_counts(st, x, h).nh;
    const char* k = "1.?";
    if (cx == "O" || cx == "S") k = "1.5";
    else if (cx == "N" || cx == "C") k = nh >= 3 ? "1.5" : "1.2";
    ++ngenerated;
    gb.add(fio::fmt("(2A,I5,5X,A,I5,5X,A,F7.2)", {"URATIO   ", name5(st, x), rec(st, x).NRES, name5(st, h),
                                                  rec(st, h).NRES, k, 0.01f}));
  });
  if (gb.redundant() > 0)
    redundancy_warning(st, fio::fmt("(A,I4)", {" Number of redundancies : ", gb.redundant()}),
                       " URATIO restraints are already present in file", " Apply PREP REST URAT only once");
  gb.write(st);
  st.io.to_listing(fio::fmt("(A,I5,/)", {"number of generated URATIO Restraints:", ngenerated}));
  st.io.to_check(fio::free_line({"Done Subroutine PREP_REST_URAT"}));
}

}  // namespace zerna
