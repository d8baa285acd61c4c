// The geometry commands' atom lists through the atom-list readers of the
// restraint files, copied out of their work record.
#include "geometry/atom_words.h"

#include "core/errors.h"
#include "restraints/atom_lists.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Turns the result of a restraint-file reader into plain lists of atom numbers. Each reader leaves
// its groups in st.atomread, so it has to run just before they are copied out; target, sigma and
// status are needed for the call and then dropped. A record whose group size differs from N gives
// an empty list instead of misread rows.
template <size_t N>
std::vector<std::array<int, N>> groups(const ZernaState& st) {
  std::vector<std::array<int, N>> out;
  const AtomRead& ar = st.atomread;
  if (ar.natgroup != static_cast<int>(N)) return out;
  for (int g = 1; g <= ar.ngroup; ++g) {
    std::array<int, N> row{};
    for (size_t k = 0; k < N; ++k) row[k] = ar.at(g, static_cast<int>(k) + 1);
    out.push_back(row);
  }
  return out;
}

}  // namespace

std::vector<std::array<int, 2>> read_pairs(ZernaState& st, const std::string& line, int nskip) {
  float target = 0.0f, sigma = 0.0f;
  std::string status = "    ";
  readatom2res(st, line, nskip, 0, target, sigma, status);
  return groups<2>(st);
}

std::vector<std::array<int, 3>> read_triples(ZernaState& st, const std::string& line, int nskip) {
  float target = 0.0f, sigma = 0.0f;
  std::string status = "    ";
  readatom3res(st, line, nskip, 0, target, sigma, status);
  return groups<3>(st);
}

std::vector<std::array<int, 4>> read_quads(ZernaState& st, const std::string& line, int nskip) {
  float target = 0.0f, sigma = 0.0f;
  std::string status = "    ";
  readatom4res(st, line, nskip, 0, target, sigma, status);
  return groups<4>(st);
}

std::vector<int> read_atoms(ZernaState& st, const std::string& line, int nskip, int n) {
  AtomList30 atoms{};
  float target = 0.0f, sigma = 0.0f;
  readatoms(st, line, nskip, n, atoms, target, sigma);
  // The fixed array bounds the result: a request above kMaxLineAtoms returns kMaxLineAtoms
  // entries.
  return std::vector<int>(atoms.begin(), atoms.begin() + std::min<int>(n, kMaxLineAtoms));
}

std::vector<std::vector<int>> read_plane_atoms(ZernaState& st, const std::string& line, int count_pos, int& count) {
  std::vector<std::vector<int>> out;
  {
    fio::ListReader r(line);
    std::string w;
    // Skips the words before the count: with count_pos 3, two words are passed over and the third
    // is read as the number.
    for (int k = 1; k < count_pos; ++k) r >> w;
    count = -1;
    int n = 0;
    if (r >> n) count = n;
  }
  // A count of zero or below, or an unreadable one (-1), ends here before the atom reader is
  // called, and the caller can tell the cases apart by count.
  if (count <= 0) return out;
  float target = 0.0f;
  std::string status = "    ";
  readatomsplan(st, line, count_pos, 0, target, UNIT_LISTING, status);
  const AtomRead& ar = st.atomread;
  for (int g = 1; g <= ar.ngroup; ++g) {
    std::vector<int> row;
    // The row length comes from the record, not from count.
    for (int k = 1; k <= ar.natgroup; ++k) row.push_back(ar.at(g, k));
    out.push_back(row);
  }
  return out;
}

}  // namespace zerna
