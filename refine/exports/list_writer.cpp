// WRIT LIST and BERN: one summary file of the structure: the CIF, tables of
// coordinates and displacement parameters with their uncertainties and a
// data-set number, the principal-axes and rigid-bond analyses, the whole
// parameter file, the restraint file and a dated closing line.
#include <cmath>
#include <fstream>

#include "Lib/fortran_io.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/cif_atoms.h"
#include "exports/cif_parts.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "model/model_services.h"
#include "model/param_writer.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

// Appends a plain-text summary of the structure to a CIF. writelist has writecif create the file,
// then takes over the stream left in st.exports.stream and writes every further section through
// it, so the CIF comes first and the closing line last. Cell, temperature, displacement and sigma
// records carry the data-set number kept in st.exports.list_dataset. Displacements and
// uncertainties are converted to U once, into arrays indexed by atom, and the tables then read
// those arrays. The atom names shared through st.exports.cifparam are filled after the CIF is
// written and emptied after the file is closed.
constexpr float kInv8pi2 = static_cast<float>(1.0 / (8.0 * 3.14159265358979323846 * 3.14159265358979323846));

// A warning block written into a file other than the listing.
void warning_block(ExportFile& f, const std::string& t1, const std::string& t2) {
  f.line("");
  f.line("#### WARNING !!!!!!! ");
  // Blank texts are dropped, so a call with an empty second text writes four lines: an empty one,
  // the banner, the first text and a closing blank.
  if (!trim(t1).empty()) f.line(rtrim(t1));
  if (!trim(t2).empty()) f.line(rtrim(t2));
  f.line(" ");
}

}  // namespace

void writelist(ZernaState& st, const std::string& line_in) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITELIST"}));
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  const std::string line = cmdtext::head(line_in, 100);
  const std::vector<std::string> w = items(line);
  // The file name is the third word of the command, placed in the working directory; with fewer
  // than three words it is the current parameter file's name plus ".LIST".
  std::string name = cmdtext::nbwords(line) < 3 ? current_par(st) + ".LIST" : in_workdir(st, w.size() > 2 ? w[2] : "");
  if (name.size() > 299) name.resize(299);
  // A reference into the state: a number given as fourth word stays in force for later calls, and
  // a missing or unreadable one leaves the previous number standing.
  int& n = st.exports.list_dataset;
  if (w.size() > 3) {
    long long v = 0;
    if (fio::read_int_field(w[3], v)) n = static_cast<int>(v);
  }
  const std::string w2 = cmdtext::pad(cmdtext::upper(w.size() > 1 ? w[1] : std::string()), 4).substr(0, 4);
  st.io.to_check(w2 + "   " + w2 + "   " + cmdtext::pad(name, 299) + "   " + fio::fmt_i(n, 4));
  st.io.to_listing(fio::free_line({"Writing Summary to  file:  ", name}));
  writecif(st, name, "LIST");
  std::shared_ptr<ExportFile> out = st.exports.stream;
  // Ownership moves to the local pointer, so the shared slot is already empty while the rest of
  // the file is written.
  st.exports.stream.reset();
  ExportFile& f = *out;
  const bool ls = st.options.METHOD == "LS";
  if (st.options.METHOD == "CG") {
    warning(st, UNIT_LISTING, "", "for LIST use LS refinement, not CG");
    warning_block(f, "for LIST use LS refinement, not CG", "");
    f.free({"Conjugate Gradient: sigmas are underestimated"});
  }
  const Params& p = st.params;
  auto& labels = st.exports.cifparam.atom_names;
  labels.assign(static_cast<size_t>(p.NATOM), std::string());
  for (int i = 0; i < p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    // Residue 0 means no residue: C1 stays "C1", while C1 of residue 12 becomes "C1_12".
    labels[static_cast<size_t>(i)] =
        a.NRES == 0 ? trim(a.NAME) : trim(a.NAME) + "_" + std::to_string(a.NRES);
  }
  formula(st);
  // A legend for the records below: two lines per anisotropic atom, two per isotropic one, then
  // the sigma lines. A change to those records has to be made here too.
  f.lines({"_atom X Y Z  Q  N  ", "_atom  U11  U22  U33  U12  U13  U23  ", "", "_atom X Y Z  Q  N  ", "_atom  Uiso", "",
           "_atom N  sU11 sU22 sU33 sU12 sU13 sU23  ", "_atom N  sUiso ", ""});
  const auto& c = st.cellmodule.CELLPAR;
  f.line("");
  f.line("cel" + f.I(n, 3, "data set") + f.F(c[0], 10, 6, "a") + f.F(c[1], 10, 6, "b") + f.F(c[2], 10, 6, "c") +
         f.F(c[3], 9, 3, "alpha") + f.F(c[4], 9, 3, "beta") + f.F(c[5], 9, 3, "gamma"));
  f.line("temp" + f.I(n, 3, "data set") + "    " + cmdtext::pad(st.runfiles.DATAFILE, 299));

  // Displacements and uncertainties (uncertainties after least squares only).
  const size_t na = static_cast<size_t>(p.NATOM);
  std::vector<std::array<float, 6>> U(na), sU(na);
  std::vector<std::array<float, 3>> sx(na);
  std::vector<float> Ui(na, 0.0f), sUi(na, 0.0f);
  const std::vector<float> var = linked_variances(st);
  const auto& g = st.cellmodule.UIJFAC;
  const Indices& ix = st.indices;
  for (size_t i = 0; i < na; ++i) {
    const AtomRec& a = p.ATOME[i];
    U[i] = {0, 0, 0, 0, 0, 0};
    sU[i] = {0, 0, 0, 0, 0, 0};
    sx[i] = {0, 0, 0};
    // Stored exponent coefficients become U: each anisotropic term is divided by its cell factor,
    // with 0 for a zero factor, and an isotropic 3.0 times 1/(8 pi^2) = 0.012665 gives 0.037995.
    if (a.UTYPE == 2)
      for (size_t k = 0; k < 6; ++k) U[i][k] = g[k] != 0.0f ? a.UIJ[k] / g[k] : 0.0f;
    else
      Ui[i] = a.UIJ[0] * kInv8pi2;
    // Uncertainties are computed for METHOD "LS" alone; with another method the zeros set above
    // are what the tables print.
    if (!ls) continue;
    // The index tables hold three position and six displacement slots per atom, so atom 2 (i = 1)
    // has its x at slot 3 and its U11 at slot 6. A slot past the end of the table is passed on as
    // parameter 0.
    for (size_t k = 0; k < 3; ++k) sx[i][k] = parameter_su(st, var, 3 * i + k < ix.xyz.size() ? ix.xyz[3 * i + k] : 0);
    if (a.UTYPE == 2) {
      for (size_t k = 0; k < 6; ++k)
        sU[i][k] = g[k] != 0.0f ? parameter_su(st, var, 6 * i + k < ix.uij.size() ? ix.uij[6 * i + k] : 0) / g[k] : 0.0f;
    } else {
      sUi[i] = parameter_su(st, var, 6 * i < ix.uij.size() ? ix.uij[6 * i] : 0) * kInv8pi2;
    }
  }
  auto label_line = [&](size_t i) {
    const AtomRec& a = p.ATOME[i];
    return cmdtext::pad(labels[i], 10) + f.F(a.XYZ[0], 10, 6, "x") + f.F(a.XYZ[1], 10, 6, "y") + f.F(a.XYZ[2], 10, 6, "z") +
           f.I(static_cast<long long>(a.OCC), 9, "Q") + f.I(n, 9, "data set");
  };
  // Four passes over the atoms keep the order of the legend: anisotropic values, isotropic values,
  // anisotropic sigmas, isotropic sigmas.
  for (size_t i = 0; i < na; ++i) {
    if (p.ATOME[i].UTYPE != 2) continue;
    f.line(label_line(i));
    std::string s(10, ' ');
    for (float u : U[i]) s += f.F(u, 10, 6, "Uij");
    f.line(s);
  }
  for (size_t i = 0; i < na; ++i) {
    if (p.ATOME[i].UTYPE == 2) continue;
    f.line(label_line(i));
    // Width 20 puts Uiso in the same columns as U11, which follows ten blanks and is ten wide.
    f.line(f.F(Ui[i], 20, 6, "Uiso"));
  }
  for (size_t i = 0; i < na; ++i) {
    if (p.ATOME[i].UTYPE != 2) continue;
    std::string s = "sigma " + cmdtext::pad(p.ATOME[i].NAME, 5) + f.I(n, 6, "data set");
    for (float u : sU[i]) s += f.F(u, 10, 6, "sUij");
    f.line(s);
  }
  for (size_t i = 0; i < na; ++i) {
    if (p.ATOME[i].UTYPE == 2) continue;
    f.line("sigma " + cmdtext::pad(p.ATOME[i].NAME, 5) + f.I(n, 6, "data set") + f.F(sUi[i], 10, 6, "sUiso"));
  }
  for (int k = 0; k < 4; ++k) f.line("");
  f.line("AT X Y Z Q sX sY sZ");
  for (size_t i = 0; i < na; ++i) {
    const AtomRec& a = p.ATOME[i];
    f.line(cmdtext::pad(a.NAME, 5) + f.F(a.XYZ[0], 10, 6, "x") + f.F(a.XYZ[1], 10, 6, "y") + f.F(a.XYZ[2], 10, 6, "z") +
           f.F(a.OCC, 5, 2, "occupancy") + f.F(sx[i][0], 10, 6, "sx") + f.F(sx[i][1], 10, 6, "sy") + f.F(sx[i][2], 10, 6, "sz"));
  }
  list_analyses(st, f);
  writepar(st, f.stream(), 0, p.NATOM, p.ATOME, st.cellmodule.CELLPAR, st.cellmodule.CELLSIG);
  {
    // The restraint file is optional: when none is declared or it cannot be opened, the section is
    // skipped silently. Its lines are cut or padded to exactly 72 characters.
    const std::string rest = trim(st.runfiles.RESTFILE_DECL);
    std::ifstream in(rest.empty() ? std::string() : rest);
    if (in) {
      f.line("");
      f.line("RESTRAIN file found: " + cmdtext::pad(rest, 299));
      std::string l;
      while (std::getline(in, l)) f.line(cmdtext::pad(cmdtext::head(l, 72), 72));
    }
  }
  const Date d = today();
  f.line(trim(name) + std::string(9, ' ') + current_par(st));
  f.line("! Zerna.4.3 " + std::string(9, ' ') + d.dd + "  " + d.mm + "  " + d.yyyy);
  f.close();
  labels.clear();
  st.io.to_check(fio::free_line({"done   Subroutine WRITELIST "}));
}

}  // namespace zerna
