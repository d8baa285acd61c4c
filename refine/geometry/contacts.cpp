// WRIT CONT: interatomic contacts against the van der Waals radii, with the
// symmetry codes met collected for the properties program and for an EQUIV
// record; WRIT ANGL of named atom triples.
#include "geometry/contacts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "Lib/ortep_code.h"
#include "core/errors.h"
#include "geometry/atom_words.h"
#include "geometry/connectivity.h"
#include "geometry/covariance.h"
#include "geometry/geom_common.h"
#include "geometry/geom_listings.h"
#include "geometry/geom_state.h"
#include "geometry/symmetry_search.h"
#include "model/atom_lookup.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "state/zerna_state.h"

namespace zerna {

// The symbol is cut to its first two characters before the lookup. An atomic number outside
// 0..nchem takes the radius stored at index 0, so an unrecognised type still gets a radius and the
// contact search goes on.
float vdw_radius(const std::string& chem) {
  const int z = zlib::zatomic(ptext::pad(chem, 2).substr(0, 2));
  if (z < 0 || z > zlib::MendelModule::nchem) return zlib::mendelmodule.vdw_radii[0];
  return zlib::mendelmodule.vdw_radii[static_cast<size_t>(z)];
}

namespace {

// Text after an option key: the value begins four characters after the
// key's first letter. npos when the key is absent from the first 80
// characters (keys are upper case and count also inside longer words).
size_t option_at(const std::string& l80, const std::string& key) { return l80.find(key); }
// The four characters skipped are a three-letter key and its separator: in "VDW 0.5" the value
// text is "0.5". A key at the very end of the line gives an empty text, which callers treat as no
// value.
std::string option_text(const std::string& l80, size_t at) { return at + 4 < l80.size() ? l80.substr(at + 4) : ""; }

std::string card_text(ZernaState& st, const std::string& code) {
  Mat3 R{};
  Vec3 t{};
  int status = 0;
  decodesym(st, code, R, t, status);
  return printop(t, R, 25);
}

// Atomic number of atom a (1-based) from its chemical type. The full symmetry search takes 0 to
// mean a virtual atom or lone pair.
int zof(const ZernaState& st, int a) { return zlib::zatomic(ptext::pad(atom_rec(st, a).CHEM, 2).substr(0, 2)); }

// Filters on a contact pair; one left empty (or zone false) lets every pair through. Each filter
// is met when either atom matches, and the two atoms may meet different filters: with atom "CA"
// and res "HIS", a CA of GLY against an N of HIS passes.
struct Filters {
  std::string atom, res;
  bool zone = false;
  int z1 = 0, z2 = 0;
  bool pass(const ZernaState& st, int i, int j) const {
    const AtomRec &a = atom_rec(st, i), &b = atom_rec(st, j);
    if (!atom.empty() && ptext::rtrim(a.NAME) != atom && ptext::rtrim(b.NAME) != atom) return false;
    if (!res.empty() && ptext::rtrim(a.RESNAM) != res && ptext::rtrim(b.RESNAM) != res) return false;
    if (zone && !((a.NRES >= z1 && a.NRES <= z2) || (b.NRES >= z1 && b.NRES <= z2))) return false;
    return true;
  }
};

}  // namespace

// Lists the angles A-i...j of one contact, where A runs over the bond partners of i and j is taken
// at its image under code. The partners come from the connectivity table, which molec() builds if
// it does not exist yet.
void showcontactang(ZernaState& st, int i, int j, const std::string& code) {
  const Connectivity& c = molec(st);
  Vec3 v{};
  float dbc = 0.0f;
  distsym(st, i, j, code, v, dbc);
  // An atom against its own image on a special position: no direction to
  // the contact, so no angle.
  if (dbc < 0.01f) return;
  for (int k = 0; k < kMaxBonds; ++k) {
    const int e = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
    if (e == 0) continue;
    const int A = c.equiv[static_cast<size_t>(e - 1)];
    float dac = 0.0f;
    distsym(st, A, j, code, v, dac);
    // Only partners at least as far from j as i is get an angle. With i...j at 2.6 A, a partner
    // 3.2 A from j is listed, while one at 2.1 A is skipped because it is itself the closer atom.
    if (dac < dbc) continue;
    Vec3 r1{}, r2{};
    float ang = 0.0f;
    anglsym(st, A, i, j, code, r1, r2, ang);
    st.io.to_listing("Angle " + fullatom(st, A) + "   " + fullatom(st, i) + "   " + fullatom(st, j) + fio::fmt_f(ang, 9, 2));
    st.io.to_listing("");
  }
}

// Reads the options from the first 80 characters of the line, then searches either the one
// operator given by SYM or all the operators from symmetry_codes. Both searches hand their
// accepted pairs to the report lambda, which prints them and collects the codes for the closing
// lists. The model must have been read first.
void showcontact(ZernaState& st, const std::string& line) {
  const std::string l80 = line.substr(0, std::min<size_t>(80, line.size()));
  st.io.to_check(fio::free_line({"Starting Subroutine SHOWCONTACT.f"}));
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  const Connectivity& conn = molec(st);
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  L("");
  L(std::string(47, '-'));
  L("");
  float cutoff = 3.5f;
  {
    // The text after the first four characters must hold at least one word; the second is the
    // optional cut-off. "WRIT CONT 3.2" gives CONT, then 3.2. Where no number can be read there,
    // the default of 3.5 A stays.
    const std::string rest = l80.size() > 4 ? l80.substr(4) : "";
    fio::ListReader r(rest);
    std::string w;
    if (!(r >> w)) {
      L(fio::free_line({"ERROR READING LIGN IN ZERNA.INP", ptext::pad(l80, 80)}));
      return;
    }
    float x = 0.0f;
    std::string w2;
    fio::ListReader r2(rest);
    if (r2 >> w2 >> x) cutoff = x;
  }
  L(fio::free_line({"list of van der Waals radii used (Angstrom)"}));
  for (int t = 0; t < st.chemtypes.NCHEMTYP; ++t) {
    const std::string& name = st.chemtypes.CHEMTYP[static_cast<size_t>(t)];
    L(fio::fmt("(A,F6.2)", {ptext::pad(name, 4), vdw_radius(name)}));
  }
  L(fio::free_line({}));
  const bool ang = option_at(l80, "ANG") != std::string::npos;
  const size_t vdw_at = option_at(l80, "VDW");
  if (ang) L(fio::free_line({"Computing  A-B...C angles"}));
  // VDW replaces the cut-off, even one given on the line, with 5 A, since the radii test then does
  // the finer selection. This has to come after the number is read and before the pair search is
  // set up with the cut-off.
  if (vdw_at != std::string::npos) cutoff = 5.0f;
  L(fio::fmt("(A,F6.2)", {" default max interatomic distance cut-off:", cutoff}));
  L("");
  Filters f;
  const Params& p = st.params;
  if (const size_t at = option_at(l80, "ATO"); at != std::string::npos) {
    fio::ListReader r(option_text(l80, at));
    std::string name;
    r >> name;
    // Names are compared on five characters at most. The check below needs one atom of that name
    // in the model, otherwise the command ends before any search.
    f.atom = name.substr(0, std::min<size_t>(5, name.size()));
    L(fio::free_line({"look for contacts around atom(s) named: ", f.atom}));
    bool found = false;
    for (int i = 1; i <= p.NATOM && !found; ++i) found = ptext::rtrim(atom_rec(st, i).NAME) == f.atom;
    if (!found) {
      warning(st, UNIT_LISTING, "", "ATOM NOT FOUND: " + f.atom);
      return;
    }
  }
  if (const size_t at = option_at(l80, "RES"); at != std::string::npos) {
    fio::ListReader r(option_text(l80, at));
    std::string name;
    r >> name;
    f.res = name.substr(0, std::min<size_t>(3, name.size()));
    L(fio::free_line({"look for contacts around residue(s) named: ", f.res}));
    bool found = false;
    for (int i = 1; i <= p.NATOM && !found; ++i) found = ptext::rtrim(atom_rec(st, i).RESNAM) == f.res;
    if (!found) {
      warning(st, UNIT_LISTING, "", "RESIDUE name NOT FOUND: " + f.res);
      return;
    }
  }
  if (const size_t at = option_at(l80, "ZON"); at != std::string::npos) {
    f.zone = true;
    // Two numbers give a range and one gives a single residue: "ZON 12" becomes 12..12. The swap
    // below puts "ZON 45 40" in order as 40..45, which Filters::pass relies on.
    if (!fio::read_list(option_text(l80, at), f.z1, f.z2)) {
      fio::read_list(option_text(l80, at), f.z1);
      f.z2 = f.z1;
    }
    if (f.z2 < f.z1) std::swap(f.z1, f.z2);
    L(fio::free_line({"look for contacts around residue numbers ZONE: ", f.z1, "  to", f.z2}));
  }
  float margin = 1.0f;
  const bool vdw = vdw_at != std::string::npos;
  if (vdw) {
    // Read into a local variable so that VDW without a readable number keeps the margin of 1 A.
    float m = 1.0f;
    if (fio::read_list(option_text(l80, vdw_at), m)) margin = m;
    L("");
    L(fio::fmt("(A,F6.3)", {" look for contacts shorter than  van der Waals distance +", margin}));
  }

  // Contacts found, the codes met (without limit) and the EQUIV proposal.
  int count = 0;
  std::string previous, equiv_text;
  std::vector<std::string> codes_met;
  const zgeom::GeomModel gm = geom_model(st);
  auto report = [&](int i, int j, const std::string& code, const std::string& card, float d, float diff) {
    ++count;
    // A code counts as new when it differs from that of the preceding contact, so contacts must
    // arrive grouped by code. Both searches below finish one operator before starting the next.
    if (code != previous) {
      codes_met.push_back(code);
      L(fio::free_line({"sym #", static_cast<int>(codes_met.size()), "   ", code}));
    }
    float dd = 0.0f, sig = 0.0f;
    dist_sig_sym(st, i, j, code, dd, sig);
    // Without a positive sigma nine blanks stand in for the eight-wide number and its space, which
    // keeps the columns aligned.
    const std::string sigtext = sig > 0.0f ? fio::fmt_f(sig, 8, 4) + " " : std::string(9, ' ');
    std::string label;
    // The order of the tests matters, as the first match wins. For radii summing to 3.2 A, d = 1.5
    // gives diff -1.7 and BOND, 2.3 gives -0.9 and "***", 2.6 gives -0.6 and "*", and 2.9 gets no
    // label. At d = 0.6 the pair is too close for BOND and falls to "***".
    if (d < 0.01f) label = "Point Symmetry";
    else if (diff < -1.5f && d > 0.7f) label = "BOND";
    else if (diff < -0.7f) label = " ***";
    else if (diff < -0.5f) label = "   *";
    // Only bonds to a symmetry image enter the EQUIV proposal. A code already present in the text
    // is not added again, and the text is held to 80 characters.
    if (label == "BOND" && !zgeom::identity_code(code) && equiv_text.find(ptext::trim(code)) == std::string::npos)
      equiv_text = (ptext::rtrim(equiv_text) + " " + ptext::trim(code)).substr(0, 80);
    const AtomRec &a = atom_rec(st, i), &b = atom_rec(st, j);
    L(fio::fmt("('CONTACT ',I4,1X,A,1X,A,' & ',I4,1X,A,1X,A,F10.6,1X,A,1X,A,1X,A,F6.2,2X,A)",
               {a.NRES, ptext::pad(a.NAME, 5), ptext::pad(a.RESNAM, 3), b.NRES, ptext::pad(b.NAME, 5),
                ptext::pad(b.RESNAM, 3), d, sigtext, ptext::pad(card, 25), ptext::pad(code, 9), diff,
                ptext::pad(label, 14)}));
    previous = code;
    if (ang) showcontactang(st, i, j, code);
  };
  // Sets diff to the distance minus the sum of the two radii, also when it rejects the pair. With
  // VDW both limits apply: radii summing to 3.2 A and a margin of 1 A accept up to 4.2 A, and
  // never beyond the cut-off. Without VDW the cut-off alone decides.
  auto radii_ok = [&](int i, int j, float d, float& diff) {
    diff = d - (vdw_radius(atom_rec(st, i).CHEM) + vdw_radius(atom_rec(st, j).CHEM));
    if (vdw && diff > margin) return false;
    return d <= cutoff;
  };

  std::vector<int> all;
  for (int i = 1; i <= p.NATOM; ++i) all.push_back(i);
  const size_t sym_at = option_at(l80, "SYM");
  if (sym_at != std::string::npos) {
    std::string code;
    fio::ListReader r(option_text(l80, sym_at));
    r >> code;
    code = code.substr(0, std::min<size_t>(9, code.size()));
    const std::string card = card_text(st, code);
    L(fio::fmt("(A,6X,A)", {"SHOW CONTACT  ORTEP symmetry code:", code}));
    L(fio::fmt("(A,6X,A)", {"symmetry operations:", card}));
    L(fio::fmt("(A,F9.2)", {"cut-off distance ", cutoff}));
    const bool identity = zlib::is_identity_code(code);
    // All twelve slots are returned, empty ones as 0; the loops over them must skip the zeros
    // before using a value as an index.
    auto neighbours = [&](int a) {
      const BondSlots& b = conn.bond[static_cast<size_t>(a - 1)];
      return std::vector<int>(b.begin(), b.end());
    };
    SymCode sc;
    sc.code = code;
    int status = 0;
    decodesym(st, code, sc.R, sc.t, status);
    const ImagePairs pairs(st, all, all, cutoff);
    std::vector<std::pair<int, int>> cand;
    pairs.find(sc.R, sc.t, cand);
    for (const auto& [i, j] : cand) {
      if (!f.pass(st, i, j)) continue;
      Vec3 v{};
      float d = 0.0f;
      zgeom::distsym(gm, i, j, code, v, d);
      // An atom lying exactly on its own image is dropped here, whereas the search over all
      // operators lists it as "Point Symmetry".
      if (d == 0.0f || d > cutoff) continue;
      if (identity) {
        // Under the identity a pair can come up as (i,j) and as (j,i); keeping j > i lists it once
        // and drops an atom against itself.
        if (j <= i) continue;
        const std::vector<int> ni = neighbours(i), nj = neighbours(j);
        // The slots hold entry numbers, but j can be looked up directly because the asymmetric
        // unit comes first in the extended list, so atom j is entry j.
        bool related = std::find(ni.begin(), ni.end(), j) != ni.end();
        for (int ei : ni)
          for (int ej : nj) {
            if (ei == 0 || ej == 0) continue;
            if (ei == ej) related = true;
            // Catches the 1-4 relation. In a chain A-B-C-D, A's partner B has D's partner C in its
            // own list, so A and D are related; a shared partner, tested above, is the 1-3 case.
            const BondSlots& be = conn.bond[static_cast<size_t>(ei - 1)];
            if (std::find(be.begin(), be.end(), ej) != be.end()) related = true;
          }
        if (related) continue;  // 1-2, 1-3 and 1-4 relations are not contacts
      }
      float diff = 0.0f;
      if (radii_ok(i, j, d, diff)) report(i, j, code, card, d, diff);
    }
  } else {
    const SymmModule& s = st.symmmodule;
    L("");
    L("LATTICE MODE = " + s.LATTICE);
    L(std::string(42, ' ') + "distance sigma     symmetry card         ORTEP dist-sumVDWradii");
    std::vector<int> real;
    for (int i : all)
      if (zof(st, i) != 0) real.push_back(i);  // virtual atoms and lone pairs take no part
    const ImagePairs pairs(st, real, real, cutoff);
    std::vector<std::pair<int, int>> cand;
    // The identity holds the contacts between independent molecules of the
    // asymmetric unit (bond fragments of the table), each pair once; two
    // alternative disorder sites never meet.
    const std::vector<int32_t> frag = fragments(st);
    // An atom beyond the end of DISOR counts as ordered, the same as a blank code.
    auto disorder = [&st](int a) {
      const auto& d = st.disorder.DISOR;
      return static_cast<size_t>(a) <= d.size() ? d[static_cast<size_t>(a - 1)] : ' ';
    };
    // Stricter than the identity case under SYM: atoms of one fragment are left out however many
    // bonds separate them, so contacts within a folded molecule appear only with SYM. Disorder
    // codes 'A' and 'B' exclude each other, while 'A' meets 'A' or a blank.
    auto intermolecular = [&](int i, int j) {
      if (j <= i || frag[static_cast<size_t>(i - 1)] == frag[static_cast<size_t>(j - 1)]) return false;
      return disorder(i) == ' ' || disorder(j) == ' ' || disorder(i) == disorder(j);
    };
    // The images of j already listed against i: on a special position two
    // codes give the same site, and an image on j itself is the stored
    // pair (listed under the identity only). Each such contact once.
    std::map<std::pair<int, int>, std::vector<Vec3>> listed;
    // Applies the operator to the stored coordinates of j, y = R x + t, so that images can be
    // compared by position and not by code.
    auto image = [&st](const SymCode& sc, int j) {
      const auto& x = atom_rec(st, j).XYZ;
      Vec3 y{};
      for (size_t r = 0; r < 3; ++r) y[r] = sc.R[r][0] * x[0] + sc.R[r][1] * x[1] + sc.R[r][2] * x[2] + sc.t[r];
      return y;
    };
    auto same_site = [](const Vec3& a, const auto& b) {
      return std::fabs(a[0] - b[0]) < 1.0e-4f && std::fabs(a[1] - b[1]) < 1.0e-4f && std::fabs(a[2] - b[2]) < 1.0e-4f;
    };
    for (const SymCode& sc : symmetry_codes(st, 3, 7, true)) {
      const bool identity = zgeom::identity_code(sc.code);
      // adjacent_find looks for two neighbouring atoms with different fragment numbers. Finding
      // none means that all atoms form one fragment, in which case intermolecular() would reject
      // every identity pair and the search can be skipped.
      if (identity && std::adjacent_find(frag.begin(), frag.end(), std::not_equal_to<>()) == frag.end()) continue;
      st.io.to_check(fio::free_line({"test contact symmetry ", sc.code}));
      pairs.find(sc.R, sc.t, cand);
      if (cand.empty()) continue;
      const std::string card = printop(sc.t, sc.R, 25);
      for (const auto& [i, j] : cand) {
        if (identity && !intermolecular(i, j)) continue;
        if (!f.pass(st, i, j)) continue;
        Vec3 v{};
        float d = 0.0f;
        zgeom::distsym(gm, i, j, sc.code, v, d);
        float diff = 0.0f;
        if (!radii_ok(i, j, d, diff)) continue;
        // The atom on its own site (d = 0) is listed under each operator of the site.
        if (d >= 0.01f && !identity) {
          const Vec3 y = image(sc, j);
          std::vector<Vec3>& seen = listed[{i, j}];
          // If the operator maps j onto itself, the contact is the stored pair i...j and belongs
          // to the identity. Otherwise the image is compared with those already listed for the
          // same ordered pair (i,j).
          if (same_site(y, atom_rec(st, j).XYZ) ||
              std::any_of(seen.begin(), seen.end(), [&](const Vec3& z) { return same_site(y, z); }))
            continue;
          // Recorded only once the filters and the distance test have passed, so the list holds
          // images that are really printed.
          seen.push_back(y);
        }
        report(i, j, sc.code, card, d, diff);
      }
    }
  }
  L(fio::free_line({"---->", count, " CONTACTS FOUND"}));
  if (sym_at == std::string::npos) {
    L("List of symmetry operators of contacts: ");
    // The identity is put first even if no contact was found under it, and is skipped in the loop
    // below so that it does not appear twice.
    std::vector<std::string> items = {"55501  "};
    for (const auto& c : codes_met)
      if (!zgeom::identity_code(c)) items.push_back(ptext::trim(c));  // the identity heads the list
    // Rows hold at most 25 codes: 30 codes print as one row of 25 and one of 5.
    for (size_t k = 0; k < items.size(); k += 25) {
      std::string row;
      for (size_t m = k; m < std::min(items.size(), k + 25); ++m) row += items[m] + " ";
      L(row);
    }
    L(fio::free_line({"this list can be copied for the search of ", "intermolecular critical point by VZerna"}));
  }
  if (!ptext::is_blank(equiv_text)) {
    L("");
    L("Symmetry equivalent positions to add in molecular .par file:    EQUIV " + ptext::trim(equiv_text));
  }
  st.io.to_check(fio::free_line({"Done     Subroutine SHOWCONTACT"}));
  L("");
  L(std::string(47, '-'));
  L("");
}

}  // namespace zerna

namespace zerna {

// Computes the angle at the second atom of each triple on the line, the third atom being moved by
// the SYM code if there is one. With several triples angle_out and sigma_out keep the last one
// computed; they are left untouched when the line has just two words or the first triple is
// rejected. The angles themselves are listed only for print == 1.
void showangl(ZernaState& st, const std::string& line_in, float& angle_out, float& sigma_out, int print) {
  st.io.to_check(fio::free_line({"Starting Subroutine SHOWANGL"}));
  if (st.currentstatus.IPARREAD <= 0) errkwd(st, "PARA");
  std::string line = line_in.substr(0, std::min<size_t>(132, line_in.size()));
  // A line of two words names no atoms, so the general angle listing is written instead.
  if (ptext::nbwords(line) == 2) {
    write_angl(st);
    return;
  }
  std::string code, card;
  const size_t sym = line.find("SYM");
  if (sym != std::string::npos) {
    // The code must be taken before the line is cut at SYM; the cut then leaves only atom words
    // for read_triples.
    code = sym + 4 < line.size() ? line.substr(sym + 4, 9) : "";
    line = line.substr(0, sym);
  }
  const bool identity = zgeom::identity_code(code);
  auto L = [&st](const std::string& s) { st.io.to_listing(s); };
  for (const auto& t : read_triples(st, line, 2)) {
    const int i1 = t[0], i2 = t[1], i3 = t[2];
    // Atom number 0 marks a name that was not found. The return ends the whole command, so later
    // triples on the line are not computed.
    if (i1 == 0 || i2 == 0 || i3 == 0) {
      warning(st, UNIT_LISTING, "", "ATOM NOT FOUND: ", ptext::rtrim(line_in));
      L(fio::free_line({"SHOW ANGL of ", i1, i2, i3}));
      return;
    }
    // An atom equal to the central one gives a vector of zero length and no angle. The test is
    // limited to the identity because under another code the third atom is an image, which can lie
    // elsewhere even when its number equals that of the second.
    if (identity && (i2 == i1 || i2 == i3)) {
      warning(st, UNIT_LISTING, "", "two atoms are identical: ", ptext::rtrim(line_in));
      return;
    }
    float ang = 0.0f, sig = 0.0f;
    if (identity) {
      ang = angle(st, i1, i2, i3);
    } else {
      Vec3 r1{}, r2{};
      anglsym(st, i1, i2, i3, code, r1, r2, ang);
      card = card_text(st, code);
    }
    // Without least-squares results sig stays 0, and this is what the caller receives and the
    // listing prints.
    if (ls_available(st)) get_sig_angl(st, i1, i2, i3, identity ? "" : code, ang, sig);
    angle_out = ang;
    sigma_out = sig;
    if (print == 1) {
      const AtomRec &a = atom_rec(st, i1), &b = atom_rec(st, i2), &c = atom_rec(st, i3);
      L("");
      L(fio::fmt("('ANGLE ',A5,A3,I4,' / ',A5,A3,I4,' \\ ',A5,A3,I4)",
                 {ptext::pad(a.NAME, 5), ptext::pad(a.RESNAM, 3), a.NRES, ptext::pad(b.NAME, 5), ptext::pad(b.RESNAM, 3),
                  b.NRES, ptext::pad(c.NAME, 5), ptext::pad(c.RESNAM, 3), c.NRES}));
      L(fio::fmt("('ANGLE',F9.3,'+/-',F5.2,3(3X,A3))",
                 {ang, sig, coord_marks(st, i1), coord_marks(st, i2), coord_marks(st, i3)}));
      if (!identity) L("3rd ATOM  SYM: " + std::string("   ") + ptext::pad(code, 9) + "     " + card);
    }
  }
  st.io.to_check(fio::free_line({"Done Subroutine SHOWANGL"}));
  if (print == 1) {
    L(std::string(47, '-'));
    L("");
  }
}

}  // namespace zerna
