// Parameter-file reader: grammar, dispatch, counting pass, required
// sections and the preparation of a freshly read model.
#include "model/param_reader.h"

#include "constraints/cons_command.h"
#include "constraints/cons_equiv.h"
#include "constraints/cons_file.h"
#include "constraints/cons_kappa.h"
#include "constraints/cons_occupancy.h"

#include <cstdlib>
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/spacegroups.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "core/run_locks.h"
#include "core/input_checks.h"
#include "model/anharmonic.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/cell.h"
#include "model/chem_types.h"
#include "model/global_sections.h"
#include "model/kappa.h"
#include "model/line_tools.h"
#include "model/model_finite.h"
#include "model/model_services.h"
#include "model/neighbour_services.h"
#include "model/symmetry.h"
#include "reflections/weighting.h"
#include "state/zerna_state.h"

namespace zerna {

using ptext::clean_left;
using ptext::rtrim;
using ptext::upper;

namespace {

constexpr size_t kLineWidth = 199;

std::string bare_name(const std::string& name) {
  size_t p = name.find_last_of("/\\");
  return p == std::string::npos ? name : name.substr(p + 1);
}

// Loads the file into the reader's line buffer; false when it cannot be opened.
bool par_open(ZernaState& st, const std::string& name) {
  ParInput& in = st.parinput;
  in.lines.clear();
  in.pos = 0;
  in.open = false;
  in.short_lines.clear();
  if (is_directory(name)) return false;
  const std::unique_ptr<std::istream> f = open_input(st, name);
  if (!*f) return false;
  note_input(st, "parameter file", name);
  in.lines = zlib::text_file_lines(*f);
  if (f->bad()) return false;
  in.open = true;
  check_decimal_commas(st, in.lines, name);
  return true;
}

// The space-group comment: "SPACE GROUP" or "SPACE_GROUP" followed by a symbol.
void space_group_comment(ZernaState& st, const std::string& raw);
void temperature_comment(ZernaState& st, const std::string& raw);

// ATOMS / ATOM: counting pass, allocation, atom blocks and their checks.
void atom_section(ZernaState& st, std::string& line, int& nline) {
  // The count may rewind the file; a second atom section would reread the
  // atoms without end.
  if (st.checkpars.FLAG_ATOMS > 0)
    errorw(st, nline, "DUPLICATE ATOMS INSTRUCTION IN MOLECULAR PARAMETERS FILE, LINE:",
           "line: " + line, "file: " + par_name(st));
  readparatomcount(st, line, nline);
  allocparam(st);
  int niso = 0, naniso = 0;
  readparatom3(st, niso, naniso, nline);
  checkaxes(st);
  checkparam(st);
  convertb(st, 1);
  checkuij(st);
  Params& p = st.params;
  st.checkpars.FLAG_ATOMS = 1;
  for (int k = 0; k < p.NDUM; ++k) {
    AtomRec& d = p.ATOME[static_cast<size_t>(p.NATOM + k)];
    d.XYZ = p.DUMXYZ[static_cast<size_t>(k)];
  }
}

// A value of the model read so far that is not finite or is out of any
// sensible range ends the run, naming the file and the line just read.
void refuse_bad_values(ZernaState& st, bool with_atoms, const std::string& line) {
  const std::string fault = model_value_fault(st, with_atoms, kLargestInput);
  if (fault.empty()) return;
  const NumberSource src = par_source(st, line);
  errorw(st, 0, "IMPOSSIBLE VALUE IN MOLECULAR PARAMETERS FILE : " + fault,
         "file: " + src.file + (line.empty() ? std::string() : "   line " + std::to_string(src.line) + " : " + line),
         "expecting finite numbers of magnitude up to " + fio::free_item(kLargestInput));
}

[[noreturn]] void unknown_keyword(ZernaState& st, const std::string& kw, const std::string& line,
                                  int nline) {
  errorw(st, nline, kw + " : UNKNOWN KEYWORD in MOLECULAR PARAMETERS FILE, LINE:",
         "line: " + line,
         " EXPECTING KEYWORD AMONG: CELL SYMM SCALE BOVER FMULT SBULK   WSIG SOLVT EXTIN "
         "DUMMY KAPPA GRAMC ANHAR STOP");
}

}  // namespace

bool par_getline(ZernaState& st, std::string& line, size_t width) {
  ParInput& in = st.parinput;
  if (!in.open || in.pos >= in.lines.size()) return false;
  const std::string& raw = in.lines[in.pos++];
  line = rtrim(std::string_view(raw).substr(0, std::min(width, raw.size())));
  return true;
}

void par_rewind(ZernaState& st) { st.parinput.pos = 0; }

std::string par_name(const ZernaState& st) { return rtrim(st.filenames.PARFILE); }

NumberSource par_source(const ZernaState& st, const std::string& line) {
  // The last line handed out is line pos (1-based).
  return NumberSource{par_name(st), static_cast<int>(st.parinput.pos), line};
}

void allocparam(ZernaState& st) {
  Params& p = st.params;
  const size_t n = static_cast<size_t>(std::max(p.NATOM, 0));
  const size_t nt = n + static_cast<size_t>(std::max(p.NDUM, 0));
  p.ATOME.assign(nt, AtomRec{});
  ParamRef& r = st.param_ref;
  r.OCCOLD.assign(n, 0.0f);
  r.POPUNIT.assign(n, std::array<float, 37>{});
  r.PVALCON.assign(n, 1.0f);
  r.MPOL.assign(n, 0);
  Disorder& d = st.disorder;
  d.ATONOD.assign(nt, std::string());
  d.IDISOR.assign(nt, 0);
  d.DISOR.assign(nt, ' ');
  p.CONOCC.assign(n, "Q0");
  p.CONMUL.assign(n, "M0");
  p.CONPVA.assign(n, "V0");
  st.param_anh.ANHARM.assign(n, 0);
}

void readparinit(ZernaState& st) {
  CheckPars& c = st.checkpars;
  c.FLAG_ATOMS = c.FLAG_SCALE = c.FLAG_DUMMY = c.FLAG_BOVER = 0;
  c.FLAG_FMULT = c.FLAG_EXTIN = c.FLAG_KAPPA = 0;
  c.SOLVT = 0;  // the bulk flag may come from FILE SOLV and stays
  st.cellmodule.CELLSIG.fill(0.0f);
  st.cellmodule.TEMPERATURE = 0.0f;
  st.params.KSOL = 0.0f;
  st.params.BSOL = 0.0f;
  st.params.EXTINC.fill(0.0f);
  st.param_anh.NANH = 0;
  st.param_anh.ANHSWITCH = 0;
  st.param_anh.NATNO.clear();
  st.param_anh.ANCOEF.clear();
  // A new model must not inherit the previous model's coefficient ties.
  clear_gramc(st);
  st.neighbours.printflag.axes = 0;
  st.currentstatus.NFORMULA = 0;
  // The symmetry codes and the space-group name belong to the file read:
  // another model of the run must not carry the last one's.
  st.symmmodule.NEQSYM = 0;
  st.symmmodule.EQUIV_ORTEP_SYM.clear();
  st.symmmodule.SGSYMBOL.clear();
  st.symmmodule.SGNUMBER = 0;
  st.io.to_check("Readpar init ");
}

void readpar(ZernaState& st) {
  st.io.to_check("Starting Subroutine READPAR ");
  readparinit(st);
  std::string full = clean_left(st.filenames.PARFILE);
  st.filenames.PARFILE = full;
  if (full.empty() || !par_open(st, full)) {
    st.io.to_listing("cannot read file:  " + full);
    errorw(st, 0, "MOLECULAR PARAMETERS FILE NOT FOUND :", full);
  }
  st.io.to_listing("reading Molecular Parameters input file: " + rtrim(st.filenames.PARFILE_BARE));
  st.io.to_check("------------reading parameter file--------");
  st.io.to_check(rtrim(st.filenames.PARFILE_BARE));
  st.io.to_check(full);

  if (st.parinput.lines.empty()) {
    st.io.to_listing("cannot read file:  " + full);
    errorw(st, 0, "CHECK FILE PROTECTION : INPUT FILE SHOULD BE READABLE",
           "CHECK FILE FORMAT  OR  IF INPUT FILE IS EMPTY ",
           "OR  TRY TO SAVE FILE WITH A DIFFERENT EDITOR");
  }
  par_rewind(st);

  int nline = 0;
  std::string raw;
  for (;;) {
    std::string line;
    if (!par_getline(st, raw, kLineWidth)) {
      line = "STOP";
      ++nline;
    } else {
      ++nline;
      size_t first = raw.find_first_not_of(" \t");
      if (first != std::string::npos && raw[first] == '!') {
        space_group_comment(st, raw);
        temperature_comment(st, raw);
        continue;
      }
      line = clean_left(raw);
      if (line.empty()) continue;
    }
    st.io.to_check("");
    st.io.to_check(line);
    const std::string kw5 = upper(ptext::pad(line, 5));
    const std::string kw4 = kw5.substr(0, 4);
    const std::vector<std::string> words = ptext::words(line);
    const std::string first_word = words.empty() ? std::string() : upper(words[0]);
    CheckPars& c = st.checkpars;

    if (kw4 == "CELL" || kw4 == "ZERR") {
      // A cell left to be completed (an import from a file without one)
      // names the file and the line here, where both are known.
      std::string kw;
      float v[7];
      if (kw4 == "CELL" && !fio::read_list(line, kw, v[0], v[1], v[2], v[3], v[4], v[5], v[6]))
        errorw(st, nline, "ERROR READING CELL a b c alpha beta gamma lambda IN MOLECULAR PARAMETERS FILE, LINE:",
               line, "file: " + par_name(st));
      readcell(st, line);
    } else if (kw4 == "SYMM") {
      readparsym(st, line, nline);
      readsymm(st);
      check_symmetry_cards(st);
    } else if (kw5 == "EQUIV") {
      // A code cut at the line width would be read as another one.
      const ParInput& in = st.parinput;
      const std::string_view whole =
          in.pos > 0 && in.pos <= in.lines.size() ? std::string_view(in.lines[in.pos - 1]) : std::string_view();
      if (rtrim(whole.substr(0, std::min(whole.size(), whole.find('!')))).size() > kLineWidth)
        errorw(st, nline, "EQUIV LINE LONGER THAN 199 CHARACTERS IN MOLECULAR PARAMETERS FILE, LINE:",
               "lines are read 199 characters wide: fewer symmetry codes must be given",
               "file: " + par_name(st));
      check_ortepsym(st, line, nline);
    } else if (kw5 == "SCALE" || kw5 == "BOVER" || kw5 == "UOVER" || kw5 == "FMULT" ||
               kw5 == "SBULK" || kw5 == "SOLVT" || kw5 == "EXTIN" || kw5 == "WSIG ") {
      readparkwds(st, kw5, line, nline);
    } else if (kw5 == "DUMMY") {
      // The atom table is sized with the dummies before the atoms are read;
      // dummies announced later cannot be placed in it.
      if (c.FLAG_ATOMS > 0)
        errorw(st, nline, "DUMMY SECTION AFTER THE ATOMS IN MOLECULAR PARAMETERS FILE, LINE:",
               "line: " + line,
               "file: " + par_name(st) + "   (DUMMY must appear before ATOMS)");
      readpardummy(st, line, nline);
    } else if (kw5 == "KAPPA") {
      if (c.FLAG_SCALE == 0) errw(st, 0, "expecting SCALE before KAPPA in molecular file");
      readparkap(st, line, nline);
    } else if (first_word == "ATOMS") {
      atom_section(st, line, nline);
    } else if (kw4 == "ATOM" && c.FLAG_ATOMS == 0) {
      atom_section(st, line, nline);
    } else if (kw5 == "ATOM ") {
      errorw(st, st.params.NATOM, " No. of DECLARED ATOMS :",
             "SOME ADDITIONAL WERE ATOMS FOUND IN PARAMETERS FILE ", line);
    } else if (kw5 == "GRAMC") {
      readpargram(st, line, nline);
    } else if (kw5 == "ANHAR") {
      readparanh(st, line, nline);
    } else if (kw4 == "STOP") {
      if (nline == 1) st.io.to_listing("cannot read lines in molecular file");
      break;
    } else {
      unknown_keyword(st, kw5, line, nline);
    }
    // What this line gave must be finite before anything is derived from it.
    refuse_bad_values(st, false, line);
  }
  refuse_bad_values(st, true, "");
}

namespace {

// "! TEMPERATURE 123.0 K": the data-collection temperature, carried in a
// comment so that every reader of parameter files keeps working.
void temperature_comment(ZernaState& st, const std::string& raw) {
  const std::vector<std::string> w = ptext::words(raw.substr(raw.find('!') + 1));
  if (w.size() < 2 || upper(w[0]) != "TEMPERATURE") return;
  char* end = nullptr;
  const float t = std::strtof(w[1].c_str(), &end);
  if (end == w[1].c_str() || *end != '\0' || !(t > 0.0f && t < 10000.0f)) return;
  st.cellmodule.TEMPERATURE = t;
}

void space_group_comment(ZernaState& st, const std::string& raw) {
  const std::string up = upper(raw);
  size_t p = up.find("SPACE GROUP");
  if (p == std::string::npos) p = up.find("SPACE_GROUP");
  if (p == std::string::npos) return;
  // One separator after the words is skipped; the symbol is the next 15 characters.
  const size_t start = p + 11 + 1;
  std::string sym = start < raw.size() ? raw.substr(start, 15) : std::string();
  const std::string plain = rtrim(sym);
  SymmModule& s = st.symmmodule;
  s.SGSYMBOL = ptext::trim(plain);
  int number = zlib::spacegroup_number(s.SGSYMBOL);
  if (number > 0) {
    s.SGNUMBER = number;
    std::string text = "SPACE GROUP : " + s.SGSYMBOL + " #" + std::to_string(number);
    st.io.to_check(text);
    st.io.to_check(text);
  }
  if (raw.find("Space Group") != std::string::npos) s.SGSYMBOL = plain;
}

}  // namespace

void readparatomcount(ZernaState& st, std::string& line, int& nline) {
  st.io.to_check("readparcount  : determine number of atoms ");
  Params& p = st.params;
  CheckPars& c = st.checkpars;
  std::vector<std::string> w = ptext::words(line);
  const std::string first = w.empty() ? std::string() : upper(w[0]);
  if (c.FLAG_KAPPA == 0) errw(st, 0, "KAPPA should appear before ATOMS in molecular parameters File");
  if (first == "ATOMS") {
    std::string kw;
    int n = 0;
    if (!fio::read_list(line, kw, n) || n < 0)
      errorw(st, nline, "--> READ ERROR IN MOLECULAR PARAMETERS FILE, LIGN:", line,
             "EXPECTING:  ATOMS  number_of_atoms");
    p.NATOM = n;
    c.FLAG_ATOMS += 1;
    if (c.FLAG_ATOMS > 1) errw(st, 0, "DUPLICATE ATOMS INSTRUCTION IN MOLECULAR PARAMETERS FILE");
  } else {
    warning(st, UNIT_LISTING, "", "'ATOMS' keyword & NO.ATOMS  not found in molecular file",
            "Zerna is now counting ATOMs in molecular file");
    p.NATOM = 0;
    par_rewind(st);
    nline = 0;
  }

  // Count the ATOM lines from here to the end; remember where the first is.
  const size_t start = st.parinput.pos;
  int count = 0;
  int first_atom = -1;
  int counter = nline;
  std::string raw;
  while (par_getline(st, raw, 80)) {
    std::string l = clean_left(raw);
    if (l.compare(0, 5, "ATOM ") == 0 || l == "ATOM") {
      if (first_atom < 0) first_atom = counter;
      ++count;
    }
    ++counter;
  }
  if (count != p.NATOM) {
    warning(st, UNIT_LISTING, "", "number of declared atoms is incorrect");
    st.io.to_listing(fio::fmt("(A,I6)", {"No. of Atoms  found   = ", count}));
    st.io.to_listing(fio::fmt("(A,I6)", {"No. of Atoms  declared= ", p.NATOM}));
    p.NATOM = count;
  }
  // Position the file so that the next line read is the first ATOM line.
  if (first_atom >= 0) {
    st.parinput.pos = start + static_cast<size_t>(first_atom - nline);
    nline = first_atom;
  } else {
    st.parinput.pos = start;
  }
  if (c.FLAG_DUMMY == 0) {
    warning(st, UNIT_LISTING, "",
            "\"DUMMY\" KEYWORD SHOULD APPEAR BEFORE \"ATOMS\" IN MOLECULAR PARAMETERS FILE");
    p.NDUM = 0;
    p.DUMXYZ.clear();
    p.DUMATO.clear();
    p.DUMTXT.clear();
  }
  st.io.to_check(fio::free_line({"no. of atoms in molecular parameters file : ", p.NATOM}));
}

void checkparkeywd(ZernaState& st) {
  CheckPars& c = st.checkpars;
  Params& p = st.params;
  if (c.FLAG_ATOMS == 0) errw(st, 0, "MISSING \"ATOMS\" KEYWORD IN PARAMETER FILE");
  if (c.FLAG_SCALE == 0) {
    warning(st, UNIT_LISTING, "", "NO \"SCALE\" KEYWORD IN PARAMETER FILE");
    // One scale factor 1.0; the FMULT slot is left to the FMULT default.
    p.SCALEF[0] = 1.0f;
    if (c.FLAG_FMULT == 0) p.SCALEF[1] = 1.0f;  // an FMULT read already sits in slot 2
    p.NSCALE = 2;
    p.NGLOB = p.NSCALE + 15;
  }
  if (c.FLAG_DUMMY == 0) {
    warning(st, UNIT_LISTING, "", "NO \"DUMMY\" KEYWORD IN PARAMETER FILE");
    p.NDUM = 0;
  }
  if (c.FLAG_BOVER == 0) {
    warning(st, UNIT_LISTING, "", "NO \"BOVER\" KEYWORD IN PARAMETER FILE");
    p.OVERU.fill(0.0f);
  }
  if (c.FLAG_KAPPA == 0) errw(st, 0, "MISSING \"KAPPA\" KEYWORD IN PARAMETER FILE");
  if (c.FLAG_FMULT == 0) {
    warning(st, UNIT_LISTING, "", "NO \"FMULT\" KEYWORD IN PARAMETER FILE");
    p.SCALEF[static_cast<size_t>(p.NSCALE - 1)] = 1.0f;
  }
  if (c.FLAG_EXTIN == 0) {
    warning(st, UNIT_LISTING, "", "NO \"EXTI\" KEYWORD IN PARAMETER FILE");
    p.EXTINC.fill(0.0f);
  }
  if (st.currentstatus.NCELLREAD == 0) errw(st, 0, "MISSING \"CELL\" INSTRUCTION IN PARAMETER FILE");
  if (st.currentstatus.NSYMMREAD == 0) errw(st, 0, "MISSING \"SYMM\" INSTRUCTION IN PARAMETER FILE");
  // Here both the CELL line and the SYMM section are read.
  warn_symmetry_metric(st);
}

namespace {

// Parameter counts of the current model.
void parameter_counts(ZernaState& st) {
  Params& p = st.params;
  ParamRef& r = st.param_ref;
  ParamAnh& a = st.param_anh;
  p.NGLOB = p.NSCALE + 15;
  p.NKAPPAR = (6 + p.NKP2) * p.NKAPPA;
  r.NPARNA = (p.NKP2 + 6) * p.NKAPPA + p.NGLOB;
  r.NPOPAT = 37;
  r.NPARAT = 47;
  r.NPARAB = r.NPARAT * p.NATOM + p.NGLOB + p.NKAPPAR;
  r.NPAR = a.NANH * a.MAXANH + r.NPARAB;
}

void build_vector(ZernaState& st) {
  Params& p = st.params;
  ParamRef& r = st.param_ref;
  ParamAnh& a = st.param_anh;
  st.io.to_check(fio::free_line({"allocate Parameters \"PARM\"  nb= ", r.NPAR}));
  st.refinement.PARM.assign(static_cast<size_t>(std::max(r.NPAR, 0)), 0.0f);
  vector_indices(st, p.NATOM, p.NKAPPA, p.NKAPPAR, p.NSCALE, p.NGLOB, a.NANH, a.MAXANH,
                 r.NPOPAT);
  sbtoparm(st);
}

void alloc_flags(ZernaState& st) {
  const size_t n = static_cast<size_t>(std::max(st.param_ref.NPAR, 0));
  st.refinement.KIREF.assign(n, 0);
  st.refinement.KIREF01.assign(n, 0);
  st.io.to_check(
      fio::free_line({"ALLOCATING KIREF=0/1  FOR", st.param_ref.NPAR, " PARAMETERS"}));
}

}  // namespace

void preppar(ZernaState& st) {
  st.io.to_check("Starting Subroutine PREPPAR");
  FileNames& fn = st.filenames;
  fn.CONSLOG = (rtrim(fn.DIR) + "CONSTRAIN.log").substr(0, 299);
  fn.RESTLOG = (rtrim(fn.DIR) + "RESTRAIN.log").substr(0, 299);
  fn.CONSLOG_BARE = "CONSTRAIN.log";
  fn.RESTLOG_BARE = "RESTRAIN.log";

  st.currentstatus.NCONSTR = 0;
  st.currentstatus.IREFDECL = 0;
  st.bondsmol.bonds_built = 0;
  openconslog(st);

  // The weighting scheme is the model's (its parameter file holds it): the
  // last model's, or a WSIG given for it, must not weight this one.
  if (st.currentstatus.IPARREAD > 0) weight_reset(st);
  st.currentstatus.IPARREAD = 0;
  readpar(st);
  st.currentstatus.IPARREAD = 1;
  checkparkeywd(st);
  // The calculated values of the reflections and the refined variables
  // were the last model's.
  if (st.runstatus.LOOPMODE > 1) st.runstatus.LOOPMODE = 1;
  st.refinement.NVAR = 0;
  // Its refinement flags start all zero: a REFI needs a SELE for this
  // model, as in a run that read it first.
  st.runstatus.ISELE = 0;
  st.refinement.nvar_folded = 0;
  st.refinement.refined = false;

  boverallreset(st);
  setchemlist(st);
  formula(st);
  conoccup(st, "AUTO");

  const auto& cs = st.constraint;
  if (cs.conp_switch != 0 || cs.conp_h_switch != 0) conpvplm(st, 0);
  if (cs.conp_switch == 0)
    constrainappl(st, cs.conp_h_switch == 0 ? "CONS NO EQUI" : "CONS NO EQUI NOH");

  katomsub(st);
  parameter_counts(st);
  st.io.to_check(fio::free_line({st.params.NATOM, " ATOMS ", st.param_ref.NPAR, " PARAMETERS"}));

  readparprt(st, "NONE");

  build_vector(st);

  if (st.param_ref.PARVERSION == 2) {
    st.io.to_listing("CONVERTING PARAMETERS FILE  VERSION 2->3 ");
    st.io.to_listing("CHECK  CHEMICAL TYPE of ATOMS ! ");
    st.io.to_listing("WRITING PARAMETERS & STOP : " + rtrim(fn.PARNEXT));
    st.currentstatus.IWRITTEN = 1;
    printpar(st);
    checkstop(st);
  }

  alloc_flags(st);

  par_rewind(st);
  writetemplate(st);
  coordsys_zerna(st);
  make_atochem(st);
  con_kap(st);
  warn_shared_kappa_sets(st);
  st.io.to_check("Done  Subroutine PREPPAR  ");
  if (st.io.check.is_open()) st.io.check.flush();
}

void repreppar(ZernaState& st) {
  st.io.to_check("Starting Subroutine REPREPPAR");
  st.currentstatus.NCONSTR = 0;
  st.currentstatus.IREFDECL = 0;
  parameter_counts(st);
  Params& p = st.params;
  ParamRef& r = st.param_ref;
  r.MPOL.assign(static_cast<size_t>(p.NATOM), 0);
  for (int i = 0; i < p.NATOM; ++i) {
    int l = p.ATOME[static_cast<size_t>(i)].MLEVEL;
    r.MPOL[static_cast<size_t>(i)] = l == 0 ? 0 : l * l + 1;
  }
  st.io.to_check(fio::free_line({p.NATOM, " ATOMS ", r.NPAR, " PARAMETERS"}));
  katomsub(st);
  build_vector(st);
  alloc_flags(st);
  par_rewind(st);
  writetemplate(st);
  st.io.to_check("Done  Subroutine REPREPPAR  ");
}

bool is_absolute(const std::string& name) {
  return !name.empty() && (name[0] == '/' || name[0] == '\\' ||
                           (name.size() > 1 && name[1] == ':'));
}

void file_para(ZernaState& st, const std::string& name) {
  FileNames& fn = st.filenames;
  std::string given = clean_left(name);
  std::string full = is_absolute(given) ? given : rtrim(fn.DIR) + given;
  if (is_directory(full))
    errorw(st, 0, "MOLECULAR PARAMETERS FILE IS A DIRECTORY, NOT A FILE :", full);
  // A file that cannot be opened changes none of the names: the last file
  // written stays the one the end of the run reports.
  if (given.empty() || !input_exists(st, full)) {
    st.io.to_listing("cannot read file:  " + full);
    errorw(st, 0, "MOLECULAR PARAMETERS FILE NOT FOUND :", full);
  }
  check_name_length(st, full, 299, "the width of a file name", name);
  fn.PARFILE = full;
  fn.PARFILE_BARE = bare_name(fn.PARFILE);
  fn.PARNEXT = fn.PARFILE;
  if (!fincrement(fn.PARNEXT))
    errorw(st, 0, "NO NEXT VERSION NUMBER FOR MOLECULAR PARAMETERS FILE : " + full,
           "the version number of the file name cannot grow further",
           "rename the file with a smaller version number");
  fn.PARNEXT = rtrim(fn.PARNEXT);
  fn.PARNEXT_BARE = bare_name(fn.PARNEXT);
  // A run of the same model still writing that version stops this one now.
  refuse_version_of_other_run(st, fn.PARNEXT);
  preppar(st);
}

void readnumbers(ZernaState& st, const std::string& line, int atom, int count,
                 const std::string& file_name, float* values) {
  std::string l = clean_left(line);
  std::vector<std::string> w = ptext::words(l);
  if (w.size() > 50) w.resize(50);
  for (int i = 0; i < count; ++i) values[i] = 0.0f;
  const int n = std::min(count, static_cast<int>(w.size()));
  for (int i = 0; i < n; ++i) {
    std::string word = w[static_cast<size_t>(i)].substr(0, 10);
    float v = 0.0f;
    fio::ListReader r(word);
    r >> v;
    if (!r)
      errorw(st, 0, "READING ERROR IN FILE " + rtrim(file_name), "LINE: " + l,
             "atom concerned:  " + fullatom(st, atom));
    // Populations stay far below this; anything beyond is a damaged file.
    check_number(st, v, -kLargestPopulation, kLargestPopulation, par_source(st, l),
                 "POPULATION #" + std::to_string(i + 1) + " OF ATOM " + fullatom(st, atom));
    values[i] = v;  // a "/" word leaves 0
  }
  // The missing values stay 0, as written; a file cut short reads the same
  // way, so the user is told.
  if (n < count) {
    const int at = static_cast<int>(st.parinput.pos);
    st.parinput.short_lines.push_back({at, fullatom(st, atom), n, count});
    const zlib::ShortLine s = zlib::short_population_line(par_name(st), at, fullatom(st, atom), n, count);
    warning(st, UNIT_LISTING, "", s.what, s.where);
  }
}

}  // namespace zerna
