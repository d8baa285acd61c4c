// Options of the REFI command line.
#include "solvers/refi_options.h"

#include <algorithm>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

std::string trimmed(const std::string& s) {
  std::string t(zlib::trim_right(s));
  return t;
}

// 1-based position of the first occurrence of key, 0 when absent.
int position(const std::string& text, const char* key) {
  const size_t p = text.find(key);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// The text after the keyword that starts at 1-based position pos.
std::string after(const std::string& text, int pos, const char* key) {
  const size_t from = static_cast<size_t>(pos - 1) + std::char_traits<char>::length(key);
  return from < text.size() ? text.substr(from) : std::string();
}

bool read_int_after(const std::string& text, int pos, const char* key, int& v) {
  int x = 0;
  const std::string rest = after(text, pos, key);
  fio::ListReader r(rest);
  r >> x;
  if (!r || r.ended_by_slash()) return false;
  v = x;
  return true;
}

bool read_real_after(const std::string& text, int pos, const char* key, float& v) {
  float x = 0.0f;
  const std::string rest = after(text, pos, key);
  fio::ListReader r(rest);
  r >> x;
  if (!r || r.ended_by_slash()) return false;
  v = x;
  return true;
}

}  // namespace

void decoderefi(ZernaState& st, const std::string& line_in) {
  std::string line = line_in.substr(0, std::min<size_t>(80, line_in.size()));
  zlib::lc2uc(line);
  const std::string shown = trimmed(line);
  st.io.to_check(fio::free_line({"Starting Subroutine DECODEREFI: ", shown}));
  Options& o = st.options;
  RefiOptions& ro = st.refi_options;

  // Kept as the program has always done it: every REFI line sets the
  // Gaussian switch anew, so a REFI without SPH or GAUS turns off Gaussian
  // scatterers that an earlier command chose.
  o.GAUSS = (position(line, "SPH") > 0 || position(line, "GAUS") > 0) ? 1 : 0;
  ro.diag_mode = position(line, "DIAG");
  o.BLODPOS = position(line, "BLOD");
  if (o.BLODPOS > 0) st.io.to_listing(fio::free_line({"Block diagonal  normal matrix mode"}));
  int ls = position(line, "LS");
  const int cg = position(line, "CG");
  st.io.to_check(fio::free_line({"LS or CG ? ", ls, cg}));
  const int damp = position(line, "DAMP");
  o.SPARSEPOS = position(line, "SPARSE");
  st.setup_status.last_pass = position(line, "LAST");

  if (ls > 0 && cg > 0) {
    warning(st, UNIT_LISTING, "", " BOTH 'LS' & 'CG' INSTRUCTIONS FOUND");
    st.io.to_listing(fio::free_line({"APPLYING 'CG' INSTRUCTION ONLY "}));
    st.io.to_listing("");
    ls = 0;
  }
  if (ls > 0 || cg > 0) {
    const bool is_ls = ls > 0;
    const char* key = is_ls ? "LS" : "CG";
    int n = 0;
    if (!read_int_after(line, is_ls ? ls : cg, key, n))
      errorw(st, 0, shown,
             is_ls ? "EXPECTING NUMBER of CYCLES AFTER  \"LS\"  INSTRUCTION "
                   : "EXPECTING NUMBER of CYCLES AFTER  \"CG\"  INSTRUCTION");
    o.METHOD = key;
    o.REFNCYCLES = n;
    st.io.to_check(fio::free_line({n, is_ls ? "LS CYCLES  Least Squares Matrix Inversion" : " CYCLES OF CG  Conjugate Gradient"}));
    if (n == 0) st.setup_status.last_pass = 1;
    if (n < 0) errw(st, 0, " INVALID NUMBER OF CYCLES ");
  } else {
    errw(st, 0, " MISSING \"LS\" OR \"CG\" INSTRUCTION ");
  }

  const char* ls_text = "'LS' LEAST SQUARE METHOD WITH NORMAL MATRIX INVERSION";
  if (ro.diag_mode > 0) {
    o.SPARSEPOS = 1;
    ro.sparse_cutoff = 0.0f;
    if (o.METHOD == "LS") {
      warning(st, UNIT_LISTING, "", ls_text, " AND DIAG MODE ARE INCOMPATIBLE ");
      st.io.to_listing(fio::free_line({" USING  'CG' MODE INSTEAD  'LS' "}));
      st.io.to_listing("");
      o.METHOD = "CG";
    }
  } else if (o.BLODPOS > 0) {
    if (o.METHOD == "LS") {
      warning(st, UNIT_LISTING, "", ls_text, " AND  BLOCK DIAGONAL  MODE  ARE INCOMPATIBLE ");
      st.io.to_listing(fio::free_line({" USING  'CG' (conjugate gradients) ", "MODE  instead of  'LS' "}));
      st.io.to_listing("");
      o.METHOD = "CG";
    }
  } else if (o.SPARSEPOS > 0) {
    float cut = 0.0f;
    if (!read_real_after(line, o.SPARSEPOS, "SPARSE", cut))
      errorw(st, 0, shown, "EXPECTING  DISTANCE_CUTOFF  AFTER  \"SPARSE\" INSTRUCTION");
    ro.sparse_cutoff = cut;
    if (cut < 0.0f) {
      warning(st, UNIT_LISTING, "", fio::free_line({"SPARSE CUTOFF DISTANCE <0:", cut}), "SET TO ZERO ");
      ro.sparse_cutoff = 0.0f;
    }
    if (o.METHOD == "LS") {
      warning(st, UNIT_LISTING, "", ls_text, " AND  SPARSE MATRIX MODE  ARE INCOMPATIBLE ");
      st.io.to_listing(fio::free_line({" USING  'CG' MODE INSTEAD  'LS' "}));
      st.io.to_listing("");
      o.METHOD = "CG";
    }
  }

  const int natom = st.params.NATOM;
  ro.shift_damping = natom <= 400 ? 1.0f : (natom <= 1000 ? 0.7f : 0.5f);
  if (damp > 0) {
    float d = 0.0f;
    if (!read_real_after(line, damp, "DAMP", d))
      errorw(st, 0, shown, "EXPECTING  DAMPING FACTOR  AFTER  \"DAMP\"  INSTRUCTION");
    ro.shift_damping = d;
    st.io.to_listing(fio::fmt("(A,F8.3)", {" a damping factor applying to shifts was read : DAMP", d}));
    if (d < 0.0f) warning(st, UNIT_LISTING, "", fio::free_line({"NEGATIVE 'DAMP' VALUE", d}));
    if (d > 1.0f) warning(st, UNIT_LISTING, "", fio::free_line({"WARNING 'DAMP' FACTOR > 1", d}));
  }

  float& conv = st.refine_request.CONVCRIT;
  conv = 0.0f;
  const int cpos = position(line, "CONV");
  if (cpos > 0) {
    float c = 0.1f;
    if (!read_real_after(line, cpos, "CONV", c)) c = 0.1f;
    conv = c;
    st.io.to_listing(fio::fmt("(2A,F9.5)", {"Convergence criterion in \"Refine DENS\": ", " max|shift|sigma <", c}));
    st.io.to_listing(fio::fmt("(2A)", {"Refinement of a given variable is repeated ",
                                       " until Convergence criterion is reached"}));
  }
  st.io.to_check(fio::free_line({"Done  Subroutine DECODEREFI. ", shown}));
}

}  // namespace zerna
