// SYMANH lines: the Gram-Charlier coefficients that an atom's local
// symmetry forbids are zeroed and their refinement flags cleared.
#include <array>
#include <vector>

#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "constraints/cons_symplm.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "solvers/sele_command.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Index lists of the Gram-Charlier terms of orders 3 to 5, in parameter
// order; sixth-order terms are never constrained here.
const std::array<const char*, 46> kTerms = {
    "111",   "222",   "333",   "112",   "122",   "113",   "133",   "223",   "233",   "123",   "1111",  "2222",
    "3333",  "1112",  "1113",  "1122",  "1123",  "1133",  "1222",  "1223",  "1233",  "1333",  "2223",  "2233",
    "2333",  "11111", "22222", "33333", "11112", "11113", "11122", "11123", "11133", "11222", "11223", "11233",
    "11333", "12222", "12223", "12233", "12333", "13333", "22223", "22233", "22333", "23333"};

// Terms taken into account: up to the fourth order for 25 terms, the
// third for 10, the fifth otherwise.
size_t last_term(size_t nterm) { return nterm <= 10 ? std::min<size_t>(nterm, 10) : nterm <= 25 ? nterm : 46; }

// A mirror normal to an axis changes the sign of a term whose index list holds that axis an odd
// number of times, so such a term must vanish. For axis '3', "113" (one) and "333" (three) are
// cleared while "133" (two) is left. Terms past the 46th keep their flag.
void zero_odd_in(std::vector<int>& f, char axis) {
  const size_t n = last_term(f.size());
  for (size_t j = 0; j < n && j < kTerms.size(); ++j) {
    int c = 0;
    for (const char* p = kTerms[j]; *p; ++p) c += *p == axis ? 1 : 0;
    if (c % 2 == 1) f[j] = 0;
  }
}

}  // namespace

// f comes in with 1 for a term still allowed, and the branches only clear entries, so calls can be
// stacked on the same list. Keywords are compared in lower case; con_symanh lowers them
// beforehand.
void sym_anh_nul(ZernaState& st, const std::string& keyword_in, std::vector<int>& f) {
  const std::string k = ptext::rtrim(keyword_in.substr(0, std::min<size_t>(9, keyword_in.size())));
  if (k == "1") return;
  if (k == "mz") return zero_odd_in(f, '3');
  if (k == "my") return zero_odd_in(f, '2');
  if (k == "mx") return zero_odd_in(f, '1');
  if (k == "in" || k == "i" || k == "-1") {
    // Inversion reverses the sign of the terms of odd order: entries 0 to 9 are the third order
    // and 25 to 45 the fifth, while 10 to 24, the fourth, survive.
    const size_t n = last_term(f.size());
    for (size_t j = 0; j < n; ++j)
      if (j < 10 || j >= 25) f[j] = 0;
    return;
  }
  // Combinations of mirrors, written pair by pair ("mxmy"). Anything else
  // (rotation axes, "mmm", a mirror written with an axis) would leave
  // forbidden terms free while the user believes them constrained, so the
  // run stops instead.
  bool mirrors = !k.empty() && k.size() % 2 == 0;
  // "mxmy" passes at p = 0 and p = 2; "3x" also has an even length but fails on its first letter.
  for (size_t p = 0; mirrors && p < k.size(); p += 2)
    mirrors = k[p] == 'm' && (k[p + 1] == 'x' || k[p + 1] == 'y' || k[p + 1] == 'z');
  if (!mirrors) {
    clog(st, fio::free_line({"symmetry not implemented:  SYMANH " + k}));
    errorw(st, 0, "symmetry not implemented:  SYMANH " + k,
           "SYMANH applies only the mirrors mx, my, mz (alone or combined, as mxmy), the inversion -1 and 1");
  }
  // Each mirror goes through this function again as a single word, and a term has to survive them
  // all. For "mxmz", "113" passes mx with its two 1s but falls to mz, while "112" stays.
  for (const char* e : {"mx", "my", "mz"})
    if (k.find(e) != std::string::npos) sym_anh_nul(st, e, f);
}

void con_symanh_at(ZernaState& st, const std::string& keyword, int iatom, int iverbose, int& nzeroed) {
  nzeroed = 0;
  ParamAnh& an = st.param_anh;
  int k = 0;
  for (int i = 0; i < an.NANH && static_cast<size_t>(i) < an.NATNO.size(); ++i)
    if (an.NATNO[static_cast<size_t>(i)] == iatom) {
      k = i + 1;
      break;
    }
  const std::string who = fullatom(st, iatom);
  if (k == 0) {
    warning(st, UNIT_CONSTRAINTS_LOG, "SYMANH " + ptext::pad(keyword, 9) + " Constraint", who + " atom is not anharmonic");
    return;
  }
  const size_t nterm = static_cast<size_t>(std::max(an.MAXANH, 0));
  std::vector<int> flags(nterm, 1);
  sym_anh_nul(st, keyword, flags);
  std::vector<float>& coef = an.ANCOEF[static_cast<size_t>(k - 1)];
  for (size_t j = 0; j < nterm; ++j) {
    if (flags[j] != 0) continue;
    if (j < coef.size()) coef[j] = 0.0f;
    // Parameter positions stand in one row of nterm per anharmonic record: with 25 terms, entry 5
    // of record 2 is at 1*25+5 = 30. Clearing the flag matters as much as zeroing the value, since
    // a coefficient still refined could move off zero again.
    const size_t q = static_cast<size_t>(k - 1) * nterm + j;
    if (q < st.indices.anhar.size()) {
      const int p = st.indices.anhar[q];
      if (p >= 1 && static_cast<size_t>(p) <= st.refinement.KIREF01.size())
        st.refinement.KIREF01[static_cast<size_t>(p - 1)] = 0;
    }
    // Counts the forbidden terms, including those whose coefficient was zero already.
    ++nzeroed;
  }
  if (iverbose == 1)
    clog(st, fio::fmt("(5(A,3X),I3)", {"--> SYMANH", keyword, "atom:", who, "no. of zeroed ANH:", nzeroed}));
}

// An ireport of 0 sends the summary to the check file and other values send it to the listing;
// consymplm takes 1 for the check file instead.
void con_symanh(ZernaState& st, int ireport) {
  // Counted before a line clears any flag, so it tells what was refined on entry. It decides below
  // whether lines that reached no atom still get the closing summary.
  const int nanh = count_refined(st, st.indices.anhar);
  st.io.to_check(fio::free_line({"nVar_ANH", nanh}));
  const bool to_check = ireport == 0;
  auto report = [&](bool check, const std::string& l) {
    if (check) st.io.to_check(l);
    else st.io.to_listing(l);
  };
  ConsPass pass(st, "CONS SYMA ", ConsPass::End::no_end);
  if (!pass.found()) {
    report(to_check, fio::free_line({"NO CONSTRAIN FILE FOUND => NO SYMANH applied"}));
    return;
  }
  int nread = 0, neffective = 0;
  std::string line, key;
  while (pass.next(line, key)) {
    if (key != "SYMANH") continue;
    const std::string tl = ptext::trim(line);
    st.io.to_check(tl);
    if (++nread == 1) {
      clog(st, "");
      clog(st, "--> Applying the following SYMANH CONSTRAINts :");
    }
    const std::vector<int> atoms = symmetry_line_atoms(st, line);
    if (atoms.empty()) {
      cons_no_atom(st, line);
      continue;
    }
    cons_some_atoms(st, line);
    const std::vector<std::string> w = ptext::words(line);
    std::string keyword = w.size() > 1 ? w[1].substr(0, std::min<size_t>(9, w[1].size())) : std::string();
    // A site without symmetry forbids nothing, so such a line is counted as read but not as
    // effective.
    if (keyword == "1") continue;
    clog(st, "");
    clog(st, tl);
    keyword = ptext::lower(keyword);
    for (int iat : atoms) {
      int nz = 0;
      con_symanh_at(st, keyword, iat, 1, nz);
      // Counts atoms, not lines: one line naming four atoms adds 4.
      ++neffective;
    }
  }
  pass.close();
  st.atomread.release();
  report(to_check, "");
  report(to_check, fio::fmt("(I5,A)", {nread, " LINES SYMANH instructions were read in CONSTRAIN file"}));
  report(nread > 0 ? to_check : true, fio::fmt("(I5,A)", {neffective, " effective SYMANH instructions were applied  "}));
  if (neffective > 0 || (nread > 0 && nanh > 0)) {
    clog(st, "");
    clog(st, std::string(31, '-'));
    clog(st, fio::fmt("(A,I5,A,I5)", {"number SYMANH instructions in CONSTRAIN file: read=", nread, "   effective=",
                                      neffective}));
    const bool where = nread > 0 ? to_check : true;
    report(where, "");
    report(where, fio::fmt("(I4,A)", {neffective,
                                      "  SYMANH Instructions CONSTRAINing Multipoles to follow a Symmetry            "}));
  }
  // One atom handled is enough to signal a changed model, even if its forbidden coefficients were
  // zero before.
  if (neffective > 0) cons_model_changed(st);
  st.io.to_listing(fio::free_line({neffective, " SYMANH constraints applied "}));
}

}  // namespace zerna
