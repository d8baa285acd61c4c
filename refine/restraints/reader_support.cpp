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
  const int natom = std::max(std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size())), 0);
  const size_t n = static_cast<size_t>(natom);
  nodis.resize(n);
  by_res_.resize(n);
  by_name_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const std::string& raw = k < st.disorder.ATONOD.size() && !st.disorder.ATONOD[k].empty()
                                 ? st.disorder.ATONOD[k]
                                 : p.ATOME[k].NAME;
    nodis[k] = ptext::rtrim(std::string_view(raw).substr(0, 5));
    by_res_[k] = by_name_[k] = static_cast<int>(k) + 1;
  }
  // Model order within a residue and within a name (the atom number breaks
  // ties: no merge buffer as a stable sort would take).
  std::sort(by_res_.begin(), by_res_.end(), [&](int a, int b) {
    const int ra = p.ATOME[static_cast<size_t>(a - 1)].NRES, rb = p.ATOME[static_cast<size_t>(b - 1)].NRES;
    return ra != rb ? ra < rb : a < b;
  });
  res_keys_.resize(n);
  for (size_t k = 0; k < n; ++k) res_keys_[k] = p.ATOME[static_cast<size_t>(by_res_[k] - 1)].NRES;
  std::sort(by_name_.begin(), by_name_.end(), [&](int a, int b) {
    const int c = nodis[static_cast<size_t>(a - 1)].compare(nodis[static_cast<size_t>(b - 1)]);
    return c != 0 ? c < 0 : a < b;
  });
}

AtomSpan AtomListIndex::residue(int nres) const {
  const auto r = std::equal_range(res_keys_.begin(), res_keys_.end(), nres);
  const int* base = by_res_.data();
  return {base + (r.first - res_keys_.begin()), base + (r.second - res_keys_.begin())};
}

AtomSpan AtomListIndex::named(std::string_view name) const {
  std::string_view key = name.substr(0, 5);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  auto below = [&](int a, std::string_view k) { return std::string_view(nodis[static_cast<size_t>(a - 1)]) < k; };
  auto above = [&](std::string_view k, int a) { return k < std::string_view(nodis[static_cast<size_t>(a - 1)]); };
  const auto lo = std::lower_bound(by_name_.begin(), by_name_.end(), key, below);
  const auto hi = std::upper_bound(lo, by_name_.end(), key, above);
  const int* base = by_name_.data();
  return {base + (lo - by_name_.begin()), base + (hi - by_name_.begin())};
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

std::string named_atom(const std::string& name, int nres) {
  return ptext::trim(name) + ' ' + std::to_string(nres);
}

std::string named_atom(const std::string& resname, const std::string& name) {
  return ptext::trim(resname) + ' ' + ptext::trim(name);
}

void reader_refuse(ZernaState& st, const std::string& text, const std::string& line) {
  if (st.restr.in_run)
    rwarn(st, 0, text, line);
  else
    warning(st, UNIT_LISTING, "", text, ptext::rtrim(line));
}

}  // namespace zerna
