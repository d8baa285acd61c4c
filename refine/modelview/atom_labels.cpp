// Printable labels of the atoms of a model.
#include "modelview/atom_labels.h"

#include "Lib/elements.h"
#include "Lib/fortran_io.h"

namespace zerna {

namespace {

std::string pad(const std::string& s, size_t n) {
  std::string r = s.substr(0, std::min(n, s.size()));
  r.resize(n, ' ');
  return r;
}

}  // namespace

std::string fullatom(const Params& p, int i) {
  std::string out(14, ' ');
  if (i < 1 || i > p.NATOM + p.NDUM) return out;
  if (i > p.NATOM) {
    const size_t j = static_cast<size_t>(i - p.NATOM - 1);
    const std::string nm = j < p.DUMATO.size() ? p.DUMATO[j] : std::string();
    return "   0 DUM  " + pad(nm, 4);
  }
  if (static_cast<size_t>(i) > p.ATOME.size()) return out;
  const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
  if (a.NRES < 9999)
    out.replace(0, 4, fio::fmt_i(a.NRES, 4));
  else
    out.replace(0, 5, fio::fmt_i(a.NRES, 5));
  out.replace(5, 3, pad(a.RESNAM, 3));
  out.replace(9, 5, pad(a.NAME, 5));
  return out;
}

std::string chem_type(const Params& p, int i) {
  if (i < 1 || static_cast<size_t>(i) > p.ATOME.size()) return std::string(4, ' ');
  return pad(p.ATOME[static_cast<size_t>(i - 1)].CHEM, 4);
}

std::string chemistry_type(const Params& p, int i) {
  const std::string t = chem_type(p, i);
  return zlib::is_hydrogen_isotope(t) ? std::string("H   ") : t;
}

}  // namespace zerna
