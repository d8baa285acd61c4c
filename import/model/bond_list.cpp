// Covalent bonds of the imported atoms and the bond list of the log.
#include "model/bond_list.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "core/text_tools.h"

namespace zimport {

namespace {

// The bond criterion's constants.
struct BondLimits {
  int window_small = 200;   // entries either side, lists of up to 500 entries
  int window_large = 30;    // entries either side, longer lists
  int small_list = 500;
  float over = 0.3f;        // largest excess of distance over the radius sum
  float dmin = 0.8f;        // shortest bond
  int neighb_window = 100;  // extra-neighbour search, entries either side
  float neighb_lo = 1.8f, neighb_hi = 3.0f, neighb_shell = 0.2f;
};
constexpr BondLimits kLim{};

const BondAtom& atom_of(const BondInput& in, int entry) {
  return in.atoms[static_cast<size_t>(in.entry_atom[static_cast<size_t>(entry - 1)] - 1)];
}

int entries(const BondInput& in) { return static_cast<int>(in.entry_atom.size()); }

int atomic_number(const BondAtom& a) { return zlib::zatomic(pad(a.chem, 2)); }

float radius(int z) {
  return z >= 1 && z <= zlib::MendelModule::nchem ? zlib::mendelmodule.coval_radii[static_cast<size_t>(z)] : 0.0f;
}

bool water(const BondAtom& a) { return a.resname == "HOH" || a.resname == "WAT"; }

// Entries i and j lie in one copy of the asymmetric unit: their codes
// differ at most by a cell translation.
bool same_copy(const BondInput& in, int i, int j) {
  return pad(in.entry_code[static_cast<size_t>(i - 1)], 8).substr(3) ==
         pad(in.entry_code[static_cast<size_t>(j - 1)], 8).substr(3);
}

// Two parts never bond; a negative part sits across a symmetry element
// and overlaps its own images, so its copies never bond to each other.
bool disorder_compatible(const BondInput& in, int i, int j) {
  const BondAtom& a = atom_of(in, i);
  const BondAtom& b = atom_of(in, j);
  if (a.disorder != b.disorder && a.disorder != 0 && b.disorder != 0) return false;
  return a.disorder >= 0 || a.disorder != b.disorder || same_copy(in, i, j);
}

std::string letter(const BondAtom& a) {
  static const char* kLetters = " abcd";
  return std::string(1, a.disorder >= 1 && a.disorder <= 4 ? kLetters[a.disorder] : ' ');
}

// The part letter for a name that does not end in it yet (the import puts
// it at the end of the names of disordered atoms); else nothing.
std::string missing_letter(const BondAtom& a) {
  const std::string l = letter(a), n = rtrim(a.name);
  return l == " " || (!n.empty() && n.back() == l[0]) ? std::string() : l;
}

// The 14-character label: residue number, residue name, name.
std::string label(const BondAtom& a) {
  std::string out(14, ' ');
  out.replace(0, 4, a.resnum < 9999 ? fio::fmt_i(a.resnum, 4) : fio::fmt_i(a.resnum, 5).substr(0, 4));
  out.replace(5, 3, pad(a.resname, 3));
  out.replace(9, 5, pad(a.name, 5));
  return out;
}

// The code of an entry, blank for the identity.
std::string shown_code(const BondInput& in, int entry) {
  const std::string c = pad(in.entry_code[static_cast<size_t>(entry - 1)], 8);
  return c == "55501   " ? std::string(8, ' ') : c;
}

// Entry j is a bond candidate of entry i; d is their distance.
bool candidate(const BondInput& in, int i, int j, float& d) {
  if (in.entry_atom[static_cast<size_t>(j - 1)] == 0) return false;
  const BondAtom& a = atom_of(in, i);
  const BondAtom& b = atom_of(in, j);
  const int za = atomic_number(a), zb = atomic_number(b);
  const float s = radius(za) + radius(zb);
  if (s == 0.0f) return false;
  d = in.dist(i, j);
  if (d - s < zlib::bond_excess_min(za, zb) || d - s > kLim.over) return false;
  const std::string eb = pad(b.chem, 2).substr(0, 2);
  if (eb == "Li" || eb == "Na" || eb == "K " || eb == "Rb") return false;
  if (d < kLim.dmin) return false;
  if (water(a) && a.resname != b.resname && a.resnum != b.resnum) return false;
  if (water(b) && b.resname != a.resname && b.resnum != a.resnum) return false;
  return true;
}

// The same atom reached under the same code.
bool same_partner(const BondInput& in, int p, int q) {
  const BondAtom& x = atom_of(in, p);
  const BondAtom& y = atom_of(in, q);
  return pad(x.name, 5) == pad(y.name, 5) && x.resnum == y.resnum &&
         pad(in.entry_code[static_cast<size_t>(p - 1)], 8) == pad(in.entry_code[static_cast<size_t>(q - 1)], 8);
}

// Entries p and q of two atoms sharing one site: their occupancies fill
// it at most (more is two atoms on one another, an error of the file).
bool on_one_site(const BondInput& in, int p, int q) {
  return in.entry_atom[static_cast<size_t>(p - 1)] != in.entry_atom[static_cast<size_t>(q - 1)] &&
         zlib::may_share_site(atom_of(in, p).occ, atom_of(in, q).occ, 0, 0, in.dist(p, q));
}

// The place among the first `count` partners that holds the site of entry
// j, or -1.
int shared_place(const BondInput& in, const std::array<int, kImportMaxPartners>& partners, int count, int j) {
  for (int p = 0; p < count; ++p)
    if (on_one_site(in, partners[static_cast<size_t>(p)], j)) return p;
  return -1;
}

// One pass of the bond search over entries lo..hi; its candidate lines go
// to `lines`. `more` counts the partners past the last place, which are
// not kept.
void search(const BondInput& in, int i, int lo, int hi, std::array<int, kImportMaxPartners>& partners, int& count,
            int& more, std::vector<std::string>& lines) {
  const BondAtom& a = atom_of(in, i);
  count = 0;
  more = 0;
  lines.clear();
  std::vector<size_t> line_of;  // the candidate line of each partner
  const std::string selected = "  *bond_selected* ";
  int j = lo;
  for (; j <= hi && count < kImportMaxPartners; ++j) {
    float d = 0.0f;
    if (!candidate(in, i, j, d)) continue;
    const BondAtom& b = atom_of(in, j);
    std::string line = label(a) + pad(missing_letter(a), 1) + " " + shown_code(in, i) + "   &   " + label(b) +
                       pad(missing_letter(b), 1) + " " +
                       shown_code(in, j) + fio::fmt_f(d, 6, 2);
    if (disorder_compatible(in, i, j)) {
      const int p = shared_place(in, partners, count, j);
      if (p < 0) {
        line += selected;
        partners[static_cast<size_t>(count++)] = j;
        line_of.push_back(lines.size());
      } else if (b.occ > atom_of(in, partners[static_cast<size_t>(p)]).occ) {
        // The site's larger share takes over its place.
        std::string& was = lines[line_of[static_cast<size_t>(p)]];
        was.erase(was.size() - selected.size());
        line += selected;
        partners[static_cast<size_t>(p)] = j;
        line_of[static_cast<size_t>(p)] = lines.size();
      }
    }
    lines.push_back(line);
  }
  // Hydrogens last, named "H2" or "h2".
  auto hydrogen_name = [&](int k) { return starts(upper(head(atom_of(in, k).name, 1)), "H"); };
  for (int p = 0; p + 1 < count; ++p)
    for (int q = p + 1; q < count; ++q) {
      const auto P = static_cast<size_t>(p), Q = static_cast<size_t>(q);
      if (hydrogen_name(partners[P]) && !hydrogen_name(partners[Q]))
        std::swap(partners[P], partners[Q]);
    }
  // The same atom reached twice under the same code is one partner.
  for (int p = 0; p < count; ++p)
    for (int q = p + 1; q < count;) {
      if (same_partner(in, partners[static_cast<size_t>(p)], partners[static_cast<size_t>(q)])) {
        for (int r = q; r + 1 < kImportMaxPartners; ++r)
          partners[static_cast<size_t>(r)] = partners[static_cast<size_t>(r + 1)];
        partners[kImportMaxPartners - 1] = 0;
        --count;
      } else {
        ++q;
      }
    }
  // Where the walk stopped at the last place, the partners it did not
  // reach are only counted, so that the bond list can say they exist.
  std::vector<int> past;
  for (; j <= hi; ++j) {
    float d = 0.0f;
    if (!candidate(in, i, j, d) || !disorder_compatible(in, i, j)) continue;
    bool seen = shared_place(in, partners, count, j) >= 0;
    for (int p = 0; p < count && !seen; ++p) seen = same_partner(in, partners[static_cast<size_t>(p)], j);
    for (int q : past) seen = seen || same_partner(in, q, j) || on_one_site(in, q, j);
    if (!seen) past.push_back(j);
  }
  more = static_cast<int>(past.size());
}

}  // namespace

float distmul(const std::string& code_in, float d) {
  if (d == 0.0f) return d;
  const std::string code = pad(code_in, 2).substr(0, 2);
  if (code == "H ") return d + 0.3f;
  for (const char* c : {"P ", "S ", "CL", "Cl", "SI", "Si", "Al", "Co", "Br", "BR", "Va", "Cu", "Fe", "Zn"})
    if (code == c) return d - 0.3f;
  return d;
}

void bondatom(const BondInput& in, int i, std::array<int, kImportMaxPartners>& partners, int& count, int* more) {
  const int n = entries(in);
  const int w = n <= kLim.small_list ? kLim.window_small : kLim.window_large;
  int lo = std::max(1, i - w), hi = std::min(n, i + w);
  const bool narrow = lo != 1 || hi != n;
  // A cysteine sulphur looks for its bridge partner anywhere.
  if (pad(atom_of(in, i).name, 5) == "SG   ") {
    lo = 1;
    hi = n;
  }
  // Only the candidates of the pass kept are logged: a second pass over the
  // whole list meets those of the first again.
  std::vector<std::string> lines;
  int past = 0;
  search(in, i, lo, hi, partners, count, past, lines);
  if (count <= 1 && narrow) search(in, i, 1, n, partners, count, past, lines);
  if (more) *more = past;
  if (in.log)
    for (const std::string& l : lines) in.log(l);
}

ImportBonds import_bonds(const BondInput& in) {
  const int n = entries(in);
  ImportBonds b;
  b.partner.assign(static_cast<size_t>(n), {});
  b.count.assign(static_cast<size_t>(n), 0);
  b.more.assign(static_cast<size_t>(n), 0);
  if (in.log) {
    in.log("");
    in.log(" Covalent bonds: radius sum -0.5 (metal-C,N,O,S -0.75) to +0.3 A, not shorter than 0.8 A");
    in.log("     ATOM1                       ATOM2                         DIST");
  }
  for (int i = 1; i <= n; ++i) {
    if (in.entry_atom[static_cast<size_t>(i - 1)] == 0) continue;
    bondatom(in, i, b.partner[static_cast<size_t>(i - 1)], b.count[static_cast<size_t>(i - 1)],
             &b.more[static_cast<size_t>(i - 1)]);
  }
  return b;
}

std::array<int, 2> boneighb(const BondInput& in, const ImportBonds& b, int i) {
  std::array<int, 2> two{0, 0};
  const int n = entries(in);
  const BondAtom& a = atom_of(in, i);
  int lo = std::max(1, i - kLim.neighb_window), hi = std::min(n, i + kLim.neighb_window);
  if (starts(a.name, "SG")) {
    lo = 1;
    hi = n;
  }
  // A terminal atom takes its partner's next partner (a 1-3 neighbour).
  const size_t ii = static_cast<size_t>(i - 1);
  if (b.count[ii] == 1) {
    const int p = b.partner[ii][0];
    if (p >= 1 && p <= n && b.count[static_cast<size_t>(p - 1)] > 1) {
      for (int k = 0; k < b.count[static_cast<size_t>(p - 1)]; ++k) {
        const int q = b.partner[static_cast<size_t>(p - 1)][static_cast<size_t>(k)];
        if (q != i && q != 0 && disorder_compatible(in, i, q)) {
          two[0] = q;
          return two;
        }
      }
    }
  }
  // Nearer shells first; within a shell, list order.
  int found = 0;
  const std::string ca = pad(a.name, 2).substr(0, 2);
  for (float shell = kLim.neighb_lo; shell < kLim.neighb_hi - 1e-4f && found < 2; shell += kLim.neighb_shell) {
    for (int j = lo; j <= hi && found < 2; ++j) {
      if (in.entry_atom[static_cast<size_t>(j - 1)] == 0) continue;
      const BondAtom& c = atom_of(in, j);
      const float d = distmul(pad(c.name, 2).substr(0, 2), distmul(ca, in.dist(i, j)));
      if (d > shell && d <= shell + kLim.neighb_shell && disorder_compatible(in, i, j)) two[static_cast<size_t>(found++)] = j;
    }
  }
  return two;
}

void bondsprint(const BondInput& in, ImportBonds& b) {
  if (!in.log) return;
  in.log("");
  in.log("printing List of Covalent Bonds with ORTEP symmetry");
  in.log("after \"/\"  additional non-bonded neighbouring atoms ");
  in.log("(2 atoms are needed for atomic local axes definition)");
  const int natom = static_cast<int>(in.atoms.size());
  for (int i = 1; i <= natom && i <= entries(in); ++i) {
    const size_t ii = static_cast<size_t>(i - 1);
    const int n = b.count[ii];
    std::string marks(9, ' ');
    if (n > 0) marks[static_cast<size_t>(n)] = '/';
    if (n == 0) {
      const auto two = boneighb(in, b, i);
      b.partner[ii][0] = two[0];
      b.partner[ii][1] = two[1];
    } else if (n == 1) {
      b.partner[ii][1] = boneighb(in, b, i)[0];
    }
    const BondAtom& a = atom_of(in, i);
    std::string line = label(a) + pad(missing_letter(a), 1) + " -> ";
    if (n == 0) line += "   / ";
    const int shown = n < 3 ? 2 : n;
    for (int k = 0; k < shown; ++k) {
      const int p = b.partner[ii][static_cast<size_t>(k)];
      if (p == 0) {
        line += " none! ";
        continue;
      }
      const BondAtom& c = atom_of(in, p);
      std::string nm = rtrim(c.name) + missing_letter(c);
      if (c.resnum != a.resnum) nm = rtrim(nm) + "_" + std::to_string(c.resnum);
      line += "  " + pad(nm, 11) + " " + shown_code(in, p) + " " + marks[static_cast<size_t>(k + 1)];
    }
    const int more = ii < b.more.size() ? b.more[ii] : 0;
    if (more > 0) line += "  ... and " + std::to_string(more) + " more";
    in.log(line);
  }
  in.log("");
  in.log("");
}

}  // namespace zimport
