// What every restraint kind shares: parameter positions, the accumulation
// into the normal equations and the atom facts the kinds test.
#include "restraints/kind_support.h"

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "model/line_tools.h"
#include "solvers/matrix_storage.h"

namespace zerna {

int atom_p0(const ZernaState& st, int a) {
  if (a < 1 || a > st.params.NATOM) return -1;
  const size_t k = static_cast<size_t>(3 * (a - 1));
  return k < st.indices.xyz.size() ? st.indices.xyz[k] - 1 : -1;
}

NormalAdd::NormalAdd(ZernaState& st, bool geometry)
    : st_(st),
      cgam_(st.normal_matrix.CGAM.data()),
      rhs_(st.normal_matrix.VDFOC.data()),
      ncgam_(st.normal_matrix.CGAM.size()),
      nrhs_(st.normal_matrix.VDFOC.size()),
      spill_(st.options.SPARSEPOS > 0 || st.options.BLODPOS > 0),
      geometry_(geometry) {
  if (st.restr.measuring) {
    ncgam_ = nrhs_ = 0;
    spill_ = false;
    geometry_ = false;
  }
}

void NormalAdd::diag(int v, float x) {
  auto& marks = st_.restr.restrained_var;
  if (geometry_ && v >= 1 && static_cast<size_t>(v) <= marks.size()) marks[static_cast<size_t>(v - 1)] = 1;
  pair(v, v, x);
}

void NormalAdd::rhs(int v, float x) {
  if (v >= 1 && static_cast<size_t>(v) <= nrhs_) rhs_[v - 1] += x;
}

void NormalAdd::pair(int v, int w, float x) {
  if (v <= 0 || w <= 0) return;
  const int64_t k = ngetpos(st_, v, w);
  if (k > 0 && static_cast<size_t>(k) <= ncgam_) cgam_[k - 1] += x;
}

void NormalAdd::pair_spill(int v, int w, float x) {
  if (v <= 0 || w <= 0) return;
  const int64_t k = ngetpos(st_, v, w);
  if (k > 0 && static_cast<size_t>(k) <= ncgam_)
    cgam_[k - 1] += x;
  else if (spill_)
    spmat(st_, v, w, x);
}

std::array<float, 3> atom_xyz(const ZernaState& st, int a) {
  const Params& p = st.params;
  if (a >= 1 && static_cast<size_t>(a) <= p.ATOME.size()) return p.ATOME[static_cast<size_t>(a - 1)].XYZ;
  const int j = a - p.NATOM;
  if (j >= 1 && static_cast<size_t>(j) <= p.DUMXYZ.size()) return p.DUMXYZ[static_cast<size_t>(j - 1)];
  return {0.0f, 0.0f, 0.0f};
}

const AtomRec& atom_rec(const ZernaState& st, int a) { return st.params.ATOME[static_cast<size_t>(a - 1)]; }

bool is_aniso(const ZernaState& st, int a) {
  return a >= 1 && a <= st.params.NATOM && atom_rec(st, a).UTYPE == 2;
}

char dis_letter(const ZernaState& st, int a) {
  const auto& d = st.disorder.DISOR;
  return a >= 1 && static_cast<size_t>(a) <= d.size() ? d[static_cast<size_t>(a - 1)] : ' ';
}

int dis_marker(const ZernaState& st, int a) {
  const auto& d = st.disorder.IDISOR;
  return a >= 1 && static_cast<size_t>(a) <= d.size() ? d[static_cast<size_t>(a - 1)] : 0;
}

int atomic_z(const ZernaState& st, int a) {
  if (a < 1 || a > st.params.NATOM) return 0;
  return zlib::zatomic(ptext::pad(atom_rec(st, a).CHEM, 4));
}

bool chem_is(const ZernaState& st, int a, const char* letter) {
  if (a < 1 || a > st.params.NATOM) return false;
  const std::string& c = atom_rec(st, a).CHEM;
  return std::string_view(letter) == "H" ? zlib::is_hydrogen_isotope(c) : ptext::rtrim(c) == letter;
}

std::string free_text(float x) { return fio::free_item(x); }

}  // namespace zerna
