// Fixed parameters: the three reading passes of the FIX lines, clearing the
// refinement flags of the parameters they name.
#include "constraints/cons_fix.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <vector>

#include "Lib/fortran_io.h"
#include "constraints/cons_file.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "restraints/atom_lists.h"
#include "restraints/line_values.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::rtrim;
using ptext::trim;

namespace {

// Opening trace and FOUND / NOT FOUND lines shared by the three passes.
bool open_fix(ZernaState& st, ConsPass& pass) {
  // ConsPass has already tried to open the file in its constructor, so this only reports the
  // result on the check file. A false return makes the caller skip its whole reading loop.
  if (!pass.found()) {
    st.io.to_check("CONSTRAINts file NOT FOUND:  " + consfile_short(st));
    return false;
  }
  st.io.to_check("CONSTRAINts file FOUND:  " + consfile_short(st));
  return true;
}

// nfix counts lines of the constraints file, not parameters. Nothing is written when it is zero,
// so a run without FIX lines keeps a clean listing.
void fix_count(ZernaState& st, int nfix, const char* text) {
  if (nfix <= 0) return;
  st.io.to_listing(fio::fmt("(/,I5,A)", {nfix, text}));
  st.io.to_listing(" see CONSTRAIN.log ");
}

// The reference returned is to st.atomread, which the next set reading overwrites. Callers
// therefore copy the atom list before they work through it.
const AtomRead& fix_atoms(ZernaState& st, const std::string& line) {
  cons_read_set(st, line);
  return st.atomread;
}

// Clears the refinement flags of the positions; returns how many were set.
int clear_flags(ZernaState& st, const std::vector<int>& positions) {
  // Positions are 1-based, so position p is flag p - 1, and one outside the vector is passed over.
  // A flag is cleared as it is counted, so a repeated position, or one an earlier line fixed,
  // counts once.
  std::vector<int32_t>& f = st.refinement.KIREF01;
  int n = 0;
  for (int p : positions)
    if (p >= 1 && static_cast<size_t>(p) <= f.size() && f[static_cast<size_t>(p - 1)] == 1) {
      ++n;
      f[static_cast<size_t>(p - 1)] = 0;
    }
  return n;
}

// `first` is a 0-based offset into idx. The copy stops at the end of idx, so a short or empty
// index gives fewer positions rather than a read past the end.
std::vector<int> block(const std::vector<int32_t>& idx, size_t first, size_t count) {
  std::vector<int> v;
  for (size_t k = first; k < first + count && k < idx.size(); ++k) v.push_back(idx[k]);
  return v;
}

bool any_refined(const ZernaState& st, const std::vector<int>& positions) {
  const std::vector<int32_t>& f = st.refinement.KIREF01;
  for (int p : positions)
    if (p >= 1 && static_cast<size_t>(p) <= f.size() && f[static_cast<size_t>(p - 1)] == 1) return true;
  return false;
}

// A FIX line on an atom whose populations follow another atom's: the atom
// has no variable of its own, so the line holds nothing unless the
// reference is fixed as well (the whole group then is).
struct TiedFix {
  int atom;
  std::string key;
  // Where the line stood in the file, kept because the check runs only after the last line has
  // been read and must still be able to name this one.
  NumberSource line;
};

// FIXVAL is tested against the valence link only, FIXPLM against the multipole link only, and
// FIXPVM against both. A link outside 1..natom is ignored.
void check_tied_fix(ZernaState& st, const TiedFix& t) {
  const int natom = st.params.NATOM;
  const AtomRec& at = st.params.ATOME[static_cast<size_t>(t.atom - 1)];
  // At least 2, so that npop - 2 below cannot wrap round as an unsigned number.
  const size_t npop = static_cast<size_t>(std::max(st.param_ref.NPOPAT, 2));
  const int vref = t.key != "FIXPLM" ? at.VLINK : 0;
  const int mref = t.key != "FIXVAL" ? at.MLINK : 0;
  // The line is lost when the reference still has a refined position. For FIXPVM the first two
  // entries of its ind_plm block are looked at: with npop 10 and reference atom 3, those are
  // offsets 20 and 21.
  const bool val_lost =
      vref >= 1 && vref <= natom &&
      (t.key == "FIXVAL" ? any_refined(st, block(st.indices.ind_pval, static_cast<size_t>(vref - 1), 1))
                         : any_refined(st, block(st.indices.ind_plm, static_cast<size_t>(vref - 1) * npop, 2)));
  const bool plm_lost = !val_lost && mref >= 1 && mref <= natom &&
                        any_refined(st, block(st.indices.plm_nv, static_cast<size_t>(mref - 1) * (npop - 2), npop - 2));
  if (!val_lost && !plm_lost) return;
  // Makes the remembered line the current one again, since cons_tied_conflict reports on the line
  // just read. That call does not return, so the multipole message is reached only when the
  // valence part holds.
  set_line_source(st, t.line.file, t.line.line, t.line.text);
  const std::string who = cons_label(st, t.atom);
  if (val_lost)
    cons_tied_conflict(st, "the valence populations of " + who, cons_pval_equiv(st, t.atom), vref, "valence");
  cons_tied_conflict(st, "the multipole populations of " + who, cons_plm_equiv(st, t.atom), mref, "multipole");
}

}  // namespace

// Fixes kappa sets through the atoms that use them. Naming one atom fixes its set for every atom
// sharing it; a second atom of the same set then finds no flag left to clear and adds nothing to
// the log.
void fixkap(ZernaState& st) {
  st.io.to_check("Starting Subroutine FIXKAP");
  ConsPass pass(st, "FIX KAP ", ConsPass::End::with_end, 132);
  int nfix = 0;
  if (open_fix(st, pass)) {
    const Params& pm = st.params;
    // Length of one set's block in p_kappa. With NKP2 = 4 it is 10, so set 3 starts at offset 20.
    const size_t per_set = static_cast<size_t>(6 + pm.NKP2);
    std::string line, key;
    while (pass.next(line, key)) {
      if (key != "FIXKAP") continue;
      st.io.to_check(trim(line));
      // Counted before the atoms are looked up, so a line that names no atom of the model is still
      // in the total.
      ++nfix;
      const AtomRead& ar = fix_atoms(st, line);
      if (ar.nidlist <= 0) {
        cons_no_atom(st, line);
        continue;
      }
      cons_some_atoms(st, line);
      clog(st, "");
      clog(st, trim(line));
      const std::vector<int32_t> ids(ar.idlist.begin(), ar.idlist.begin() + ar.nidlist);
      for (int a : ids) {
        const int s = pm.ATOME[static_cast<size_t>(a - 1)].KAPSET;
        if (s < 1 || s > pm.NKAPPA) continue;
        // The whole set: its six components and every kappa' value.
        const int n = clear_flags(st, block(st.indices.p_kappa, static_cast<size_t>(s - 1) * per_set, per_set));
        if (n > 0) clog(st, fio::free_line({n, " FIXKAP of atom : ", fullatom(st, a)}));
      }
    }
    pass.close();
    st.atomread.nidlist = 0;
  }
  fix_count(st, nfix, " number of FIXKAP constraints ");
  st.io.to_check("done Subroutine FIXKAP");
}

// Fixes populations: FIXVAL one position per atom, FIXPLM npop - 2 and FIXPVM npop. Atoms tied to
// another are noted on the way and checked once the whole file has been read.
void fixpvplm(ZernaState& st) {
  st.io.to_check("Starting Subroutine FIXPVPLM");
  ConsPass pass(st, "FIX VAL PLM PVM ", ConsPass::End::with_end, 132);
  int nfix = 0;
  std::vector<TiedFix> tied;
  if (open_fix(st, pass)) {
    std::string line, key;
    const int npop = st.param_ref.NPOPAT;
    while (pass.next(line, key)) {
      if (key != "FIXPLM" && key != "FIXPVM" && key != "FIXVAL") continue;
      const std::string tl = trim(line);
      st.io.to_check(tl);
      ++nfix;
      // -99 marks that no value was given; the parameter is then fixed at what it holds.
      float value = -99.0f;
      std::string work = line;
      fix_atoms(st, work);
      if (st.atomread.nidlist <= 0 && key == "FIXVAL") {
        // A trailing value: read the list again without it.
        const size_t end = rtrim(work).size();
        // For "FIXVAL 1 C4 5.2", end is 15 and the last separator is at 11, so vw becomes "5.2"
        // and work "FIXVAL 1 C4". The word is taken as a value only if the shortened line does
        // find atoms.
        const size_t start = rtrim(work).find_last_of(" ,");
        if (start != std::string::npos) {
          const std::string vw = work.substr(start + 1, std::min<size_t>(end - start - 1, 20));
          work = work.substr(0, start);
          fix_atoms(st, work);
          if (st.atomread.nidlist > 0) {
            std::istringstream in(vw);
            // The classic locale keeps the point as decimal sign whatever locale the program runs
            // in.
            in.imbue(std::locale::classic());
            double d = 0.0;
            if (in >> d) value = static_cast<float>(d);
          }
        }
      }
      const AtomRead& ar = st.atomread;
      if (ar.nidlist <= 0) {
        cons_no_atom(st, line);
        continue;
      }
      cons_some_atoms(st, line);
      const std::vector<int32_t> ids(ar.idlist.begin(), ar.idlist.begin() + ar.nidlist);
      const bool has_value = value != -99.0f;
      for (int a : ids) {
        AtomRec& at = st.params.ATOME[static_cast<size_t>(a - 1)];
        const std::string label = fullatom(st, a);
        // Only noted here, because a later line may still fix the reference atom, which makes this
        // line valid.
        if ((key != "FIXPLM" && at.VLINK != 0) || (key != "FIXVAL" && at.MLINK != 0))
          tied.push_back({a, key, line_source(st)});
        if (key == "FIXVAL") {
          const auto& ipv = st.indices.ind_pval;
          const int p = static_cast<size_t>(a) <= ipv.size() ? ipv[static_cast<size_t>(a - 1)] : 0;
          // A Pval without a position, or not being refined at this point, is left alone, and a
          // value on the line is then not applied either.
          if (p < 1 || static_cast<size_t>(p) > st.refinement.KIREF01.size() ||
              st.refinement.KIREF01[static_cast<size_t>(p - 1)] != 1)
            continue;
          clog(st, "");
          clog(st, tl);
          const std::string note = has_value ? " fix_value=" + fio::fmt_f(value, 8, 4) : std::string();
          // Written before the assignment below, so the log shows the old population beside the
          // new value.
          clog(st, fio::fmt("(2A,F8.4,2A)", {"FIXVAL of atom : ", label, at.PVAL, " --> ", ptext::pad(note, 20)}));
          st.refinement.KIREF01[static_cast<size_t>(p - 1)] = 0;
          if (has_value) {
            // The value is scaled by occupancy over multiplicity: 5.0 with OCC 1 and MULT 2 is
            // stored as 2.5. A zero MULT counts as 1 to avoid the division. The atom record and
            // the parameter vector are set together so that they agree.
            at.PVAL = value * at.OCC / (at.MULT != 0.0f ? at.MULT : 1.0f);
            st.refinement.PARM[static_cast<size_t>(p - 1)] = at.PVAL;
          }
        } else {
          const bool plm = key == "FIXPLM";
          // The two indices have different strides. With npop 10, atom 3 starts at offset 16 in
          // plm_nv and at offset 20 in ind_plm.
          const size_t per = static_cast<size_t>(plm ? npop - 2 : npop);
          const auto& idx = plm ? st.indices.plm_nv : st.indices.ind_plm;
          const int n = clear_flags(st, block(idx, static_cast<size_t>(a - 1) * per, per));
          if (n > 0) {
            clog(st, "");
            clog(st, tl);
            clog(st, fio::free_line({n, plm ? " FIXPLM of atom : " : " FIXPVM of atom : ", label}));
          }
        }
      }
    }
    pass.close();
    st.atomread.nidlist = 0;
  }
  // Must follow the clearing of all flags: only now do the flags show whether each reference was
  // fixed too.
  for (const TiedFix& t : tied) check_tied_fix(st, t);
  fix_count(st, nfix, " number of FIX constraints ");
  st.io.to_check("done Subroutine FIXPVPLM");
}

// Fixes the six displacement parameters of one atom a line, and sets them when six values can be
// read. Unlike FIXVAL, the values are applied even if the atom was not selected for refinement.
void fix_uij(ZernaState& st) {
  st.io.to_check("Starting Subroutine FIX_UIJ");
  ConsPass pass(st, "FIX UIJ ", ConsPass::End::with_end, 400);
  int nfix = 0;
  if (open_fix(st, pass)) {
    std::string line, key;
    while (pass.next(line, key)) {
      if (key != "FIXUIJ") continue;
      const std::string tl = trim(line);
      st.io.to_check(tl);
      const std::vector<std::string> w = cons_words(line);
      const int nw = static_cast<int>(w.size());
      if (nw != 3 && nw != 4 && nw != 9)
        warning(st, UNIT_CONSTRAINTS_LOG, tl, "EXPECTING 0, 1 or 6  UIJ PARAMETERS AFTER", "FIXUIJ  ATOM NR ");
      // The keyword is itself a word, so three words are the least that can name an atom, and the
      // six values are words 4 to 9.
      if (nw < 3) continue;
      const std::string w2 = w[1].substr(0, 6), w3 = w[2].substr(0, 6);
      if (w3.find('.') != std::string::npos)
        warning(st, UNIT_CONSTRAINTS_LOG, tl, "FIXUIJ syntax error, expecting : ",
                "FIXUIJ NR ATOM 6*Uij's   or   FIXUIJ ATOM NR 6*UIJ's ");
      int count = 0;
      // The line is rebuilt from its two atom words alone, which keeps the Uij values out of the
      // atom reading.
      readatomscon(st, "FIXUIJ  " + w2 + "  " + w3, 1, count);
      const AtomRead& ar = st.atomread;
      if (ar.nidlist <= 0) {
        cons_no_atom(st, line);
        continue;
      }
      const int a = ar.idlist[0];
      float u[6] = {0, 0, 0, 0, 0, 0};
      const std::string claimed = "the displacement parameters of " + cons_label(st, a);
      bool values = false;
      if (nw > 3) {
        values = nw >= 9;
        // Stops at the first word that is not a number. The atom is then fixed without any of the
        // values being applied.
        for (int k = 0; k < 6 && values; ++k) {
          std::istringstream in(w[static_cast<size_t>(3 + k)]);
          in.imbue(std::locale::classic());
          double d = 0.0;
          if (!(in >> d)) values = false;
          u[k] = static_cast<float>(d);
        }
        if (!values)
          warning(st, UNIT_CONSTRAINTS_LOG, tl, "", "CANNOT READ 6 UIJ PARAMETERS AFTER  FIXUIJ  ATOM NR ");
      }
      // Claimed before anything is changed. The values enter the claim with six decimals, so lines
      // equal to that precision agree, while a line with values and one without do not.
      cons_claim(st, claimed, values ? "FIXUIJ" + fio::fmt("(6F10.6)", {u[0], u[1], u[2], u[3], u[4], u[5]}) : "FIXUIJ");
      if (++nfix == 1) {
        clog(st, "");
        clog(st, "--> Now applying following FIXUIJ CONSTRAINts : ");
      }
      const auto& ui = st.indices.uij;
      const std::vector<int> pos = block(ui, static_cast<size_t>(a - 1) * 6, 6);
      const std::string label = fullatom(st, a);
      // Listed whether or not the selection refined them: the values are
      // set either way.
      clear_flags(st, pos);
      clog(st, fio::free_line({tl}));
      if (values)
        clog(st, fio::fmt("(2A,6F10.6)", {" ===>   FIXUIJ  ", label, u[0], u[1], u[2], u[3], u[4], u[5]}));
      else
        clog(st, fio::free_line({"===>   FIXUIJ  ", label}));
      if (values) {
        const bool iso = st.params.ATOME[static_cast<size_t>(a - 1)].UTYPE == 1;
        const auto& f = st.cellmodule.UIJFAC;
        // An isotropic atom given a whole tensor (a neutron model's H, say)
        // takes its B equivalent: U11 alone is not the atom's mean
        // displacement. A first value with five zeros stays its Uiso.
        float b_iso = 78.95683f * u[0];
        if (iso && (u[1] != 0.0f || u[2] != 0.0f || u[3] != 0.0f || u[4] != 0.0f || u[5] != 0.0f)) {
          std::array<float, 6> beta{};
          // UIJFAC turns each Uij into the form held in the parameter vector; the same product is
          // stored below for an anisotropic atom.
          for (size_t k = 0; k < 6; ++k) beta[k] = u[k] * f[k];
          b_iso = bequivbeta(st, beta);
          warning(st, UNIT_CONSTRAINTS_LOG, tl, "FIXUIJ on an isotropic atom: its Uiso is the Ueq of the six Uij",
                  "(make its UISO line UANI in the parameter file to keep the tensor)");
          clog(st, fio::fmt("(2A,F10.6)", {" ===>   Uiso = Ueq  ", label, b_iso / 78.95683f}));
        }
        std::vector<float>& parm = st.refinement.PARM;
        // An isotropic atom takes its B in the first position: a lone U of 0.05 becomes 78.95683 *
        // 0.05, about 3.948. Components without a position in the vector are skipped.
        for (size_t k = 0; k < pos.size(); ++k) {
          const int p = pos[k];
          if (p < 1 || static_cast<size_t>(p) > parm.size()) continue;
          parm[static_cast<size_t>(p - 1)] = (iso && k == 0) ? b_iso : u[k] * f[k];
        }
      }
    }
    pass.close();
    st.atomread.nidlist = 0;
  }
  fix_count(st, nfix, " number of FIXUIJ constraints ");
  st.io.to_check("done Subroutine FIX_UIJ");
}

}  // namespace zerna
