// Atom lists of the similarity restraints. SIMDIS and SIMANG lines name
// their pairs and triples in several forms told apart by the number of
// words; the residue-name pattern readers, in which every atom is written
// as a residue name and an atom name, expand over every residue of the
// model (candidates from the atoms of one residue through the pass's index).
#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "restraints/restraints.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using ptext::rtrim;

// One member of a pattern unit: a residue word and an atom name.
struct Member {
  // `res` may also be "ALL"; both words are stored without surrounding blanks, as the comparisons
  // need.
  std::string res, name;
};

// "ALL" accepts any residue; otherwise the whole residue name has to be equal, trailing blanks
// aside.
bool residue_matches(const ZernaState& st, int a, const std::string& res) {
  return res == "ALL" || rtrim(st.params.ATOME[static_cast<size_t>(a - 1)].RESNAM) == res;
}

// Atoms matching one member, in model order.
std::vector<int> matching(const ZernaState& st, const AtomListIndex& ix, const Member& m) {
  std::vector<int> out;
  for (int a : ix.named(m.name))
    if (residue_matches(st, a, m.res)) out.push_back(a);
  return out;
}

// The later members of a group: same residue number as the first atom,
// disorder-compatible with the atoms chosen before.
void expand_unit(ZernaState& st, const AtomListIndex& ix, const std::vector<Member>& unit) {
  AtomRead& ar = st.atomread;
  const int n = static_cast<int>(unit.size());
  std::vector<int32_t> g(static_cast<size_t>(n), 0);
  // Each atom matching the first member starts its own groups, and its residue number limits where
  // the later members are sought.
  for (int a : matching(st, ix, unit[0])) {
    g[0] = a;
    const AtomSpan same = ix.residue(st.params.ATOME[static_cast<size_t>(a - 1)].NRES);
    // Depth-first over the members, each candidate in model order.
    std::vector<size_t> pos(static_cast<size_t>(n), 0);
    // k is the member being filled. g[0] stays fixed, so the search for this first atom ends when
    // k falls back to 0. A unit of one member is appended at once.
    int k = 1;
    while (k >= 1) {
      // After a complete group the last member is taken up again, so every compatible combination
      // is appended: two atoms that fit the second member of a pair give two groups.
      if (k == n) {
        ar.append(g.data());
        --k;
        continue;
      }
      // p refers into `pos`, so on stepping back to this member the scan goes on behind the
      // candidate used last.
      size_t& p = pos[static_cast<size_t>(k)];
      bool placed = false;
      while (p < same.size()) {
        const int b = same[p++];
        const Member& m = unit[static_cast<size_t>(k)];
        if (ix.nodis[static_cast<size_t>(b - 1)] != m.name || !residue_matches(st, b, m.res)) continue;
        bool ok = true;
        for (int j = 0; j < k && ok; ++j) ok = disorder_compatible(st, b, g[static_cast<size_t>(j)]);
        if (!ok) continue;
        g[static_cast<size_t>(k)] = b;
        placed = true;
        break;
      }
      if (placed) {
        ++k;
        // The next member has to start from the first atom of the residue again, since its earlier
        // choices were made beside another atom.
        if (k < n) pos[static_cast<size_t>(k)] = 0;
      } else {
        pos[static_cast<size_t>(k)] = 0;
        --k;
      }
    }
  }
}

// Refuses a line with more units than its reader takes. Callers set ngroup to 0 before the call
// and return on true, so a refused line leaves no groups.
bool over_limit(ZernaState& st, int units, int limit, const std::string& line) {
  if (units <= limit) return false;
  reader_refuse(st, "TOO MANY RESIDUE-NAME PATTERN UNITS ON ONE LINE (at most " + std::to_string(limit) +
                        "): line refused",
                line);
  return true;
}

std::string clean_word(const std::string& w) { return rtrim(ptext::trim(w)); }

// Reads `units` units; a unit is either one residue word followed by
// `names` atom names (shared residue) or `names` (residue, name) pairs.
// Returns the number of units read completely.
int read_units(SeqRead& r, int units, int names, bool shared, size_t reswidth, std::vector<std::vector<Member>>& out) {
  out.clear();
  for (int u = 0; u < units; ++u) {
    std::vector<Member> unit(static_cast<size_t>(names));
    std::string res;
    // In the shared form the residue word is read once and copied to every member: "RES A B" is a
    // unit of three words, where the paired form "RES A RES B" has four.
    if (shared) r.word(res, reswidth);
    for (Member& m : unit) {
      if (!shared) r.word(m.res, reswidth);
      r.word(m.name, 8);
      if (shared) m.res = res;
    }
    // A unit cut short is dropped and reading stops, so `out` holds complete units only and
    // callers compare the count with the number they asked for.
    if (!r) break;
    for (Member& m : unit) {
      m.res = clean_word(m.res);
      m.name = clean_word(m.name);
    }
    out.push_back(std::move(unit));
  }
  return static_cast<int>(out.size());
}

void expand_all(ZernaState& st, const std::vector<std::vector<Member>>& units, int width) {
  AtomRead& ar = st.atomread;
  // On entry natgroup held the number of atoms named on the line; from here on it is the width of
  // one group, 2 for pairs and 3 for triples. It is set before the allocation.
  ar.natgroup = width;
  ar.allocate(static_cast<int>(0.05 * st.params.NATOM) + 10);
  std::unique_ptr<AtomListIndex> local;
  const AtomListIndex& ix = reader_index(st, local);
  for (const auto& u : units) {
    // A member is missing when no residue of the model has it. Members that exist but never meet
    // in one residue give no group and no entry here.
    for (const Member& m : u)
      if (matching(st, ix, m).empty()) ar.missing.push_back(named_atom(m.res, m.name));
    expand_unit(st, ix, u);
  }
}

// One distance (angle) found is nothing to compare: the line is dropped,
// and `single` remembers why.
void drop_single(AtomRead& ar, bool& single) {
  // Clearing the count lets the form readers treat the line as not yet read, while two or more
  // groups pass unchanged.
  if (ar.ngroup != 1) return;
  ar.ngroup = 0;
  single = true;
}

// Its atoms exist; the user is told the line's real fault, not that an
// atom is missing.
void tell_single(AtomRead& ar, bool single, const char* terms) {
  if (!single || ar.ngroup > 0) return;
  ar.unread = std::string("a similarity line compares at least two ") + terms + ", this one gives one";
  ar.missing.clear();
}

}  // namespace

// Reads natgroup (residue, name) pairs followed by one or two values, and appends each matching
// atom as a group of its own. Missing atoms or a missing first value set "TAR" and nothing is
// expanded.
void readatsim1r(ZernaState& st, const std::string& line_in, int nskip, float& v1, float& v2, std::string& status) {
  AtomRead& ar = st.atomread;
  ar.missing.clear();
  // A single atom goes to another reader; v1, v2 and status stay as they were passed.
  if (ar.natgroup == 1) {
    read1atom(st, nskip, line_in);
    return;
  }
  const std::string line(line_head(line_in, 132));
  v1 = v2 = 0.0f;
  const int n = ar.natgroup;
  ar.ngroup = 0;
  if (over_limit(st, n, 20, line_in)) return;
  std::vector<std::vector<Member>> units;
  SeqRead r(line);
  r.skip(nskip);
  if (read_units(r, 1, n, false, 5, units) < 1) {
    status.replace(0, 3, "TAR");
    return;
  }
  float v[2] = {0.0f, 0.0f};
  const int nv = r.reals(v, 2);
  if (nv < 1) {
    status.replace(0, 3, "TAR");
    return;
  }
  v1 = v[0];
  // With one value the line is still used: v2 is 0, "SIG" marks the gap, and the atoms are
  // expanded below.
  if (nv < 2) status.replace(0, 3, "SIG");
  v2 = v[1];
  // The width changes only now, because n, the number of atoms on the line, was needed for the
  // reading.
  ar.natgroup = 1;
  ar.allocate(n);
  std::unique_ptr<AtomListIndex> local;
  const AtomListIndex& ix = reader_index(st, local);
  for (const Member& m : units[0]) {
    const std::vector<int> found = matching(st, ix, m);
    if (found.empty()) ar.missing.push_back(named_atom(m.res, m.name));
    for (int a : found) ar.append(&a);
  }
}

// Reads units of one residue word and two names, then sigma. natgroup comes in as the number of
// atoms, so 4 means two units. A short line sets "ATOM", a missing sigma "SIGT", and neither is
// expanded.
void readatsim2(ZernaState& st, const std::string& line_in, int nskip, float& sigma, std::string& status) {
  AtomRead& ar = st.atomread;
  ar.missing.clear();
  const int nunit = ar.natgroup / 2;
  ar.ngroup = 0;
  if (over_limit(st, nunit, 9, line_in)) return;
  std::vector<std::vector<Member>> units;
  SeqRead r(line_head(line_in, 132));
  r.skip(nskip);
  if (read_units(r, nunit, 2, true, 9, units) < nunit) {
    status = "ATOM";
    return;
  }
  if (r.reals(&sigma, 1) < 1) {
    status = "SIGT";
    return;
  }
  expand_all(st, units, 2);
}

void readatsim2r(ZernaState& st, const std::string& line_in, int nskip, float& sigma, std::string& status) {
  AtomRead& ar = st.atomread;
  ar.missing.clear();
  const int nunit = ar.natgroup / 2;
  ar.ngroup = 0;
  if (over_limit(st, nunit, 20, line_in)) return;
  std::vector<std::vector<Member>> units;
  SeqRead r(line_head(line_in, 132));
  r.skip(nskip);
  // Sigma is read only when all units were complete. "SIGT" does not stop the expansion here: the
  // complete units are expanded in either case.
  if (read_units(r, nunit, 2, false, 9, units) < nunit || r.reals(&sigma, 1) < 1) status = "SIGT";
  expand_all(st, units, 2);
}

void readatsim3(ZernaState& st, const std::string& line_in, int nskip, float& sigma, std::string& status) {
  AtomRead& ar = st.atomread;
  ar.missing.clear();
  const int nunit = ar.natgroup / 3;
  ar.ngroup = 0;
  if (over_limit(st, nunit, 9, line_in)) return;
  std::vector<std::vector<Member>> units;
  SeqRead r(line_head(line_in, 132));
  r.skip(nskip);
  // A copy is read, so a line that fails leaves the caller's sigma as it was.
  float s = sigma;
  if (read_units(r, nunit, 3, true, 9, units) < nunit || r.reals(&s, 1) < 1) {
    status = "SIGT";
    return;
  }
  sigma = s;
  expand_all(st, units, 3);
}

void readatsim3r(ZernaState& st, const std::string& line_in, int nskip, float& v1, float& v2) {
  AtomRead& ar = st.atomread;
  ar.missing.clear();
  const int nunit = ar.natgroup / 3;
  ar.ngroup = 0;
  if (over_limit(st, nunit, 20, line_in)) return;
  std::vector<std::vector<Member>> units;
  SeqRead r(line_head(line_in, 132));
  r.skip(nskip);
  const int got = read_units(r, nunit, 3, false, 5, units);
  if (got == nunit) {
    // The values start from those of the caller and not from zero; they are read only when all the
    // units were complete, while the expansion below runs regardless.
    float v[2] = {v1, v2};
    r.reals(v, 2);
    v1 = v[0];
    v2 = v[1];
  }
  expand_all(st, units, 3);
}

namespace {

// Tries the forms in a fixed order chosen by the word count w, which includes the keyword and
// sigma. The first form that yields groups ends the search, so changing the order changes how an
// ambiguous line is read.
void read_simdis_forms(ZernaState& st, const std::string& line, float& sigma, std::string& status, bool& single) {
  AtomRead& ar = st.atomread;
  sigma = 0.0f;
  ar.natgroup = 4;
  ar.release();
  const int w = zlib::nbwords(line);
  float scratch = 0.0f;
  if (w < 5) {
    rwarn(st, 0, "RESTRAIN LINE TOO SHORT  nb words= " + fio::free_item(w), line);
    return;
  }
  if (w == 5) {
    ar.natgroup = 2;
    readatres(st, line, 1, 1, sigma, scratch, status);
    drop_single(ar, single);
    reorderat(st, 2);
    return;
  }
  // Keyword, one residue, the atom names and sigma: 7 words name 4 atoms. If nothing, or a single
  // distance, is found, the forms below are still tried.
  if (w % 2 == 1) {
    ar.natgroup = w - 3;
    readatres(st, line, 1, 1, sigma, scratch, status);
    if (ar.ngroup > 0) {
      reorderat(st, 2);
      drop_single(ar, single);
      if (ar.ngroup > 0) return;
    }
  }
  AtomList30 atoms{};
  auto one_group = [&](int n) {
    ar.natgroup = n;
    readatoms(st, line, 1, n, atoms, sigma, scratch);
    // The size test has to come first, since it keeps the index n - 1 inside the list. Of the
    // atoms found, the first and the last are tested.
    if (n > kMaxLineAtoms || atoms[0] == 0 || atoms[static_cast<size_t>(n - 1)] == 0) return false;
    ar.allocate(1);
    ar.append(atoms.data());
    reorderat(st, 2);
    return true;
  };
  // Two words per atom besides keyword and sigma: 10 words give 4 atoms.
  if (w % 2 == 0 && w >= 9 && one_group((w - 2) / 2)) return;
  if (w % 2 == 1 && w >= 6 && one_group(w - 3)) return;
  // Three words per pair: 8 words give 2 * 6 / 3 = 4 atoms, read as two units.
  if ((w - 2) % 3 == 0 && w >= 7) {
    ar.natgroup = 2 * (w - 2) / 3;
    readatsim2(st, line, 1, sigma, status);
    if (ar.ngroup > 0) return;
  }
  // Last resort, four words per pair: 10 words give natgroup 4 and so two units. The (residue,
  // name) order distinguishes it from the form of the same length above.
  if (w % 2 == 0) {
    ar.natgroup = w / 2 - 1;
    readatsim2r(st, line, 1, sigma, status);
    drop_single(ar, single);
  }
}

// The same search as for distances, with three atoms to a term; here too the order of the forms
// decides how a line is read.
void read_simang_forms(ZernaState& st, const std::string& line, float& sigma, std::string& status, bool& single) {
  AtomRead& ar = st.atomread;
  sigma = 0.0f;
  ar.natgroup = 6;
  ar.release();
  const int w = zlib::nbwords(line);
  float scratch = 0.0f;
  if (w < 6) {
    rwarn(st, 0, "RESTRAIN LINE TOO SHORT nb words= " + fio::free_item(w), line);
    return;
  }
  if (w == 6) {
    ar.natgroup = 3;
    readatres(st, line, 1, 1, sigma, scratch, status);
    drop_single(ar, single);
    reorderat(st, 3);
    return;
  }
  // 9 words are the keyword, one residue, 6 atom names and sigma.
  if (w % 3 == 0) {
    ar.natgroup = w - 3;
    readatres(st, line, 1, 1, sigma, scratch, status);
    if (ar.ngroup > 0) {
      reorderat(st, 3);
      return;
    }
  }
  AtomList30 atoms{};
  auto one_group = [&](int n) {
    ar.natgroup = n;
    readatoms(st, line, 1, n, atoms, sigma, scratch);
    if (n > kMaxLineAtoms || atoms[0] == 0 || atoms[static_cast<size_t>(n - 1)] == 0) return false;
    ar.allocate(1);
    ar.append(atoms.data());
    reorderat(st, 3);
    return true;
  };
  // Two words per atom and six per angle: 14 words give 6 atoms, the least that makes two angles.
  if ((w - 2) % 6 == 0 && w >= 14 && one_group((w - 2) / 2)) return;
  if (w % 3 == 0 && w >= 9 && one_group(w - 3)) return;
  // Four words per angle: 10 words give 3 * (8 / 4) = 6 atoms, read as two units of a residue and
  // three names.
  if ((w - 2) % 4 == 0 && w >= 9) {
    ar.natgroup = 3 * ((w - 2) / 4);
    readatsim3(st, line, 1, sigma, status);
    if (ar.ngroup > 0) return;
  }
  // Six words per angle: 14 words give natgroup 6, two units, while 8 words give one unit, whose
  // single angle is dropped.
  if ((w - 2) % 3 == 0) {
    ar.natgroup = (w - 2) / 2;
    readatsim3r(st, line, 1, sigma, scratch);
    drop_single(ar, single);
  }
}

// True for a line that holds exactly one term of `natoms` atoms in a plain
// form (residue first, or name and residue pairs) and whose atoms exist:
// no similarity form takes it, and none of its atoms is missing.
bool one_plain_term(ZernaState& st, const std::string& line, int natoms) {
  AtomRead& ar = st.atomread;
  if (ar.ngroup > 0) return false;
  const int w = zlib::nbwords(line);
  // For two atoms that is 5 or 6 words, for three atoms 6 or 8.
  if (w != natoms + 3 && w != 2 * natoms + 2) return false;
  const std::vector<std::string> missing = ar.missing;
  AtomList30 atoms{};
  float target = 0.0f, sigma = 0.0f;
  readatoms(st, line, 1, natoms, atoms, target, sigma);
  // This trial reading must not change what the form readers reported as missing, so their list is
  // put back.
  ar.missing = missing;
  return atoms[0] != 0 && atoms[static_cast<size_t>(natoms - 1)] != 0;
}

}  // namespace

void readatsimdis(ZernaState& st, const std::string& line, float& sigma, std::string& status) {
  bool single = false;
  read_simdis_forms(st, line, sigma, status, single);
  // The forms have to be tried first, because the trial reading counts only when they left no
  // group. It is skipped when `single` is already set.
  tell_single(st.atomread, single || one_plain_term(st, line, 2), "distances");
}

void readatsimang(ZernaState& st, const std::string& line, float& sigma, std::string& status) {
  bool single = false;
  read_simang_forms(st, line, sigma, status, single);
  tell_single(st.atomread, single || one_plain_term(st, line, 3), "angles");
}

}  // namespace zerna
