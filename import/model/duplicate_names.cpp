// Renaming of repeated consecutive atom names of a PDB file.
#include "model/duplicate_names.h"

#include <algorithm>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/text_tools.h"

namespace zimport {

std::string fullatom(const ImportState& st, size_t i) {
  std::string out(14, ' ');
  if (i >= st.model.atoms.size()) return out;
  const ImpAtom& a = st.model.atoms[i];
  if (a.resnum < 9999)
    out.replace(0, 4, fio::fmt_i(a.resnum, 4));
  else
    out.replace(0, 5, fio::fmt_i(a.resnum, 5));
  out.replace(5, 3, pad(a.resname, 3));
  out.replace(9, 5, pad(a.name, 5));
  return out;
}

namespace {

bool same_site_name(const ImpAtom& a, const ImpAtom& b) {
  return a.name == b.name && a.resnum == b.resnum && a.disorder == b.disorder;
}

bool name_taken(const ImportState& st, size_t i, const std::string& name) {
  const std::vector<ImpAtom>& at = st.model.atoms;
  for (size_t j = 0; j < at.size(); ++j)
    if (j != i && at[j].resnum == at[i].resnum && at[j].name == name) return true;
  return false;
}

// Renames atom i to `name`, or, when another atom of its residue already
// carries that name (a second CA becoming CB beside the real CB), to its
// old name followed by the first free counter: the parameter file finds
// atoms by name and residue, so two equal names would merge two atoms.
void rename(ImportState& st, size_t i, const std::string& name) {
  std::string given = name;
  if (name_taken(st, i, given)) {
    const std::string old = st.model.atoms[i].name;
    for (int k = 2; k < 10000; ++k) {
      const std::string c = std::to_string(k);
      given = head(old, 5 - std::min<size_t>(c.size(), 4)) + c;
      if (!name_taken(st, i, given)) break;
    }
    st.io.to_log(fio::free_line({"Warning: name ", name, " is taken in residue", st.model.atoms[i].resnum,
                                 "  the duplicate gets ", given}));
    ++st.options.warnings;
  }
  st.io.to_log(fio::free_line({fullatom(st, i), "  duplicate atom renamed to  ", given}));
  st.model.atoms[i].name = given;
}

}  // namespace

void renamdupl(ImportState& st) {
  if (st.options.format != 'P') return;
  std::vector<ImpAtom>& at = st.model.atoms;
  for (ImpAtom& a : at) {
    std::string s = pad(a.name, 5);
    zlib::charemoveleft(s);
    a.name = rtrim(pad(s, 5));
  }
  for (size_t i = 0; i + 1 < at.size(); ++i) {
    if (!same_site_name(at[i], at[i + 1])) continue;
    const ImpAtom first = at[i];  // name, residue and flag before renaming
    const std::string name = first.name;
    const size_t len = name.size();
    std::string stem;
    // A final "A" is taken as a location letter already given.
    if (len > 0 && name[len - 1] == 'A') {
      stem = name.substr(0, len - 1);
    } else if (len > 4) {
      st.io.to_log(fio::free_line({"Warning cannot rename duplicate atom: ", fullatom(st, i)}));
      continue;
    } else {
      stem = name;
      rename(st, i, stem + "A");
    }
    rename(st, i + 1, stem + "B");
    if (i + 2 < at.size() && same_site_name(at[i + 2], first)) rename(st, i + 2, stem + "C");
  }
}

}  // namespace zimport
