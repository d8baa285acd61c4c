// The sink family of the local-axes library and the table accessors of its
// context.
#include "modelview/model_view.h"

#include "modelview/symmetry_codes.h"

namespace zerna {

namespace {

std::string joined(const std::string& t1, const std::string& t2, const std::string& t3) {
  std::string m = t1;
  for (const std::string* t : {&t2, &t3})
    if (!t->empty()) m += (m.empty() ? "" : "\n") + *t;
  return m;
}

}  // namespace

void axes_fatal(AxesSink& sink, int number, const std::string& t1, const std::string& t2, const std::string& t3) {
  sink.fatal(number, t1, t2, t3);
  throw AxesError(joined(t1, t2, t3), number);
}

void axes_fatal_short(AxesSink& sink, int number, const std::string& text) {
  sink.fatal_short(number, text);
  throw AxesError(text, number);
}

void StreamSink::listing(const std::string& line) {
  if (out_) *out_ << line << '\n';
}

void StreamSink::check(const std::string& line) {
  if (chk_) *chk_ << line << '\n';
}

void StreamSink::warning(const std::string& code, const std::string& text1, const std::string& text2) {
  ++warnings_;
  if (!out_) return;
  *out_ << '\n' << "#### WARNING !!!!!!! " << code << '\n';
  for (const std::string* t : {&text1, &text2})
    if (t->find_first_not_of(' ') != std::string::npos) *out_ << *t << '\n';
  *out_ << '\n';
}

void StreamSink::fatal(int number, const std::string& t1, const std::string& t2, const std::string& t3) {
  const std::string m = joined(t1, t2, t3);
  if (out_) *out_ << m << (number != 0 ? " " + std::to_string(number) : std::string()) << '\n';
  throw AxesError(m, number);
}

void StreamSink::fatal_short(int number, const std::string& text) { fatal(number, text, "", ""); }

const Connectivity& AxesContext::bonds() const {
  static const Connectivity empty;
  return molec ? *molec : empty;
}

const Connectivity& AxesContext::edited_bonds() const { return edited ? *edited : bonds(); }

const zgeom::GeomModel& AxesContext::geom() {
  // The table may be rebuilt in place: its arrays then move even when the
  // object and its size stay, so the cached pointers are compared too.
  if (geom_ && geom_table_ == molec && geom_->G == cell.GDIRECT && geom_->natoms == params.NATOM &&
      geom_->ndummy == params.NDUM && geom_->natoms_ext == bonds().natoms_ext &&
      geom_->equiv == bonds().equiv.data() && geom_->ibcent == bonds().ibcent.data())
    return *geom_;
  geom_ = std::make_unique<zgeom::GeomModel>();
  geom_table_ = molec;
  zgeom::GeomModel& m = *geom_;
  m.G = cell.GDIRECT;
  m.natoms = params.NATOM;
  m.ndummy = params.NDUM;
  AxesContext* self = this;
  // Dummy records follow the atoms in the table and hold their positions.
  m.position = [self](int i) -> zgeom::Vec3 { return self->params.ATOME[static_cast<size_t>(i - 1)].XYZ; };
  m.decode = [self](const std::string& code, zgeom::Mat3& R, zgeom::Vec3& t) { decodesym(*self, code, R, t); };
  m.warn = [self](const std::string& code, const std::string& text) { self->sink.warning(code, text, ""); };
  m.fatal = [self](int n, const std::string& t1, const std::string& t2) { axes_fatal(self->sink, n, "", t1, t2); };
  const Connectivity& c = bonds();
  m.natoms_ext = c.natoms_ext;
  m.equiv = c.equiv.data();
  m.ibcent = c.ibcent.data();
  return m;
}

}  // namespace zerna
