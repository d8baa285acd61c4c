// Shared pieces of the atom-list readers: the per-pass atom index, the
// disorder tests and the refusal of over-long lines.
#include "restraints/reader_support.h"

#include <algorithm>

#include "core/errors.h"
#include "model/line_tools.h"
#include "restraints/restraints.h"
#include "state/zerna_state.h"

namespace zerna {

AtomListIndex::AtomListIndex(const ZernaState& st) : names(st) {
  const Params& p = st.params;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  nodis.resize(static_cast<size_t>(std::max(natom, 0)));
  for (int i = 1; i <= natom; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    const std::string& raw = k < st.disorder.ATONOD.size() && !st.disorder.ATONOD[k].empty()
                                 ? st.disorder.ATONOD[k]
                                 : p.ATOME[k].NAME;
    nodis[k] = ptext::rtrim(raw.substr(0, std::min<size_t>(5, raw.size())));
    by_res[p.ATOME[k].NRES].push_back(i);
    by_name[nodis[k]].push_back(i);
  }
}

const std::vector<int>& AtomListIndex::residue(int nres) const {
  static const std::vector<int> none;
  auto it = by_res.find(nres);
  return it == by_res.end() ? none : it->second;
}

const std::vector<int>& AtomListIndex::named(const std::string& name) const {
  static const std::vector<int> none;
  auto it = by_name.find(ptext::rtrim(name.substr(0, std::min<size_t>(5, name.size()))));
  return it == by_name.end() ? none : it->second;
}

const AtomListIndex& reader_index(const ZernaState& st, std::unique_ptr<AtomListIndex>& local) {
  if (st.atomread.run_index) return *st.atomread.run_index;
  if (!local) local = std::make_unique<AtomListIndex>(st);
  return *local;
}

bool disorder_compatible(const ZernaState& st, int a, int b) {
  if (a <= 0 || b <= 0) return true;
  const std::vector<char>& d = st.disorder.DISOR;
  const char la = static_cast<size_t>(a - 1) < d.size() ? d[static_cast<size_t>(a - 1)] : ' ';
  const char lb = static_cast<size_t>(b - 1) < d.size() ? d[static_cast<size_t>(b - 1)] : ' ';
  return la == ' ' || lb == ' ' || la == lb;
}

int disorder_part(const ZernaState& st, int a) {
  const std::vector<int32_t>& d = st.disorder.IDISOR;
  return a >= 1 && static_cast<size_t>(a - 1) < d.size() ? d[static_cast<size_t>(a - 1)] : 0;
}

int find_atom(const ZernaState& st, const AtomListIndex& ix, const std::string& name, int nres) {
  // The negated number findnatr gives a name written with a leading '-'
  // means nothing on these lines, and the kinds would index with it.
  return std::max(findnatr(st, name.substr(0, std::min<size_t>(5, name.size())), nres, &ix.names), 0);
}

void reader_refuse(ZernaState& st, const std::string& text, const std::string& line) {
  if (st.restr.in_run)
    rwarn(st, 0, text, line);
  else
    warning(st, UNIT_LISTING, "", text, ptext::rtrim(line));
}

}  // namespace zerna
