// Chemically equivalent atoms for the automatic equivalences.
#include "localaxes/chem_equivalence.h"

#include "Lib/text.h"
#include "localaxes/chemstrings.h"
#include "modelview/atom_labels.h"
#include "modelview/model_view.h"

namespace zerna {

namespace {

std::string right_adjusted(const std::string& type) {
  // The result has exactly three characters, so callers can index the first and compare the last
  // two without a length test. "ZX" and "ZX " both give " ZX", "bZX" stays as it is, and a blank
  // type gives three blanks.
  std::string t = type.substr(0, std::min<size_t>(3, type.size()));
  const size_t e = t.find_last_not_of(' ');
  t = e == std::string::npos ? std::string() : t.substr(0, e + 1);
  t.insert(0, 3 - t.size(), ' ');
  return t;
}

// Steps shared by both tests: not already settled, same label. Returns the
// candidate's record, null when it is out of the table or already settled.
const AtomRec* open_candidate(const AxesContext& cx, const std::string& ref_label, int j,
                              const std::vector<int>& marks, const std::vector<std::array<int, 3>>& triples) {
  const size_t i = static_cast<size_t>(j - 1);
  if (j < 1 || i >= cx.params.ATOME.size() || i >= marks.size() || i >= triples.size()) return nullptr;
  // A mark alone does not settle a candidate: one marked 1 with values 1, -1, 0 sums to 0 and is
  // tested again.
  if (marks[i] != 0 && triples[i][0] + triples[i][1] + triples[i][2] != 0) return nullptr;
  const AtomRec& a = cx.params.ATOME[i];
  if (!zlib::text_equal(a.SITESYM, ref_label)) return nullptr;
  return &a;
}

void mark_if(bool same, std::vector<int>& marks, int j) {
  // There is no range test here, so j must have passed open_candidate first. A failed comparison
  // leaves an earlier mark standing.
  if (same) marks[static_cast<size_t>(j - 1)] = 1;
}

}  // namespace

std::string equivalence_string(AxesContext& cx, int start, int depth, std::string_view exclude) {
  // The depth doubles as the sort switch, so every depth but 0 gives sorted shells. The call also
  // replaces the walk that get_atnum reads.
  return bfs_chemstring(cx, start, depth, depth, exclude, nullptr, true);
}

void connect_equiv_all(AxesContext& cx, const std::string& ref_string, const std::string& ref_partner,
                       const std::string& ref_label, const std::string& ref_axtype, int j, int level,
                       std::vector<int>& marks, const std::vector<std::array<int, 3>>& triples) {
  const AtomRec* a = open_candidate(cx, ref_label, j, marks, triples);
  if (!a) return;
  const std::string t = right_adjusted(a->AXTYPE), r = right_adjusted(ref_axtype);
  // The last two characters name the axes and must agree; the first is judged separately below, so
  // "-ZX" passes here against " ZX".
  if (t.compare(1, 2, r, 1, 2) != 0) return;
  // A mirror-image frame of the reference's is admitted: "-" for blank, "n" for "b".
  if (!(t[0] == r[0] || (t[0] == '-' && r[0] == ' ') || (t[0] == 'n' && r[0] == 'b'))) return;
  auto same = [&ref_string](const std::string& s) { return zlib::text_equal(s, ref_string); };
  const int depth = level == 2 ? 2 : 3;
  if (chem_type(cx.params, j) == "O   " && bond_count(cx.bonds(), j) == 1) {
    // This depth-2 string only classifies the oxygen's surroundings; the branches below then build
    // the string that is compared with the reference.
    const std::string s = equivalence_string(cx, j, 2, "CH");
    if (zlib::text_equal(s, "O_C_OO") || zlib::text_equal(s, "O_C_ON")) {
      mark_if(same(equivalence_string(cx, j, depth)), marks, j);
    } else if (zlib::text_equal(s, "O_C_O")) {
      if (level == 2) {
        mark_if(same(equivalence_string(cx, j, 2)), marks, j);
        return;
      }
      // Carboxylate and ester oxygens share this string; the partner
      // oxygen's own neighbours tell them apart.
      if (!same(equivalence_string(cx, j, 3, "CH"))) return;
      // Position 1 is atom j, 2 its carbon, and 3 the first atom of the sorted second shell, which
      // "O_C_O" shows to be the partner oxygen. It has to be read before the next
      // equivalence_string call, which overwrites the walk.
      const int k = get_atnum(cx, 3);
      mark_if(zlib::text_equal(equivalence_string(cx, k, 1), ref_partner), marks, j);
    } else {
      mark_if(same(level == 2 ? equivalence_string(cx, j, 2) : equivalence_string(cx, j, 3, "CH")), marks, j);
    }
    return;
  }
  mark_if(same(equivalence_string(cx, j, depth, "CH")), marks, j);
}

void connect_equiv_h1(AxesContext& cx, const std::string& ref_string, const std::string& ref_label,
                      const std::string& ref_axtype, int j, int level, std::vector<int>& marks,
                      const std::vector<std::array<int, 3>>& triples) {
  const AtomRec* a = open_candidate(cx, ref_label, j, marks, triples);
  if (!a) return;
  // Only blank padding is evened out here; the mirror-image frames that connect_equiv_all admits
  // are refused.
  if (right_adjusted(a->AXTYPE) != right_adjusted(ref_axtype)) return;
  const int depth = level == 2 ? 2 : 3;
  mark_if(zlib::text_equal(equivalence_string(cx, j, depth, "CH"), ref_string), marks, j);
}

}  // namespace zerna
