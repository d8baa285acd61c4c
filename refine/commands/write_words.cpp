// WRIT: output and analysis words.
#include <map>

#include "commands/cmd_text.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "commands/handlers.h"
#include "commands/services.h"

namespace zerna {

using namespace cmdtext;


namespace {

void writ_rfac(ZernaState& st, const CommandWords& cw) {
  RunStatus& rs = st.runstatus;
  if (rs.IREFI == 0) {
    chk_free(st, {"IREFI == 0   ==> "});
    call_service(st, "prepdata", cw.line);
  } else if (rs.NDATAFILE != st.data.data_used) {
    // A reflection file declared after the last refinement: the stored
    // reflections are the old file's.
    call_service(st, "prepdata", cw.line);
  }
  if (rs.IRESO != rs.IRESO_OLD) {
    chk_free(st, {"IRESO /= IRESO_OLD    ==> " + std::to_string(rs.IRESO) + " " + std::to_string(rs.IRESO_OLD)});
    call_service(st, "prepdata", cw.line);
  }
  if (rs.ISIGCUT != rs.ISIGCUT_OLD) {
    chk_free(st, {"ISIGCUT /= ISIGCUT_old ==>" + std::to_string(rs.ISIGCUT) + " " + std::to_string(rs.ISIGCUT_OLD)});
    call_service(st, "prepdata", cw.line);
  }
  // With no reflection every agreement factor would print as 0, a perfect
  // fit to the eye.
  if (st.data.nobs == 0)
    errorw(st, 0, "WRIT RFAC: no reflections to compare with the model",
           "check  RESO SINT limits ; HKLI FORMAT ... ");
  if (rs.LOOPMODE < 3) call_service(st, "select_loof", ServiceArgs{cw.line, "", 1});
  call_service(st, "rfactorw", ServiceArgs{cw.line, "", has(cw.line, "#") ? 2 : 1});
}

struct WritEntry {
  const char* service;  // routine of another subsystem
  const char* word;     // word argument ("" when none)
  int number;           // number argument
};

const std::map<std::string, WritEntry>& writ_table() {
  static const std::map<std::string, WritEntry> t = {
      {"DIST", {"showdist", "", 0}},    {"ANGL", {"showangl", "", 1}},
      {"DIHE", {"write_dihe", "", 0}},  {"PLAN", {"showplan", "", 0}},
      {"RIGB", {"showrigidb", "", 0}},  {"RIGU", {"showrigidu", "", 0}},
      {"CONT", {"showcontact", "", 0}}, {"SYM ", {"write_symm_zone", "", 0}},
      {"SYMM", {"write_symm_zone", "", 0}}, {"HBON", {"writehbon", "", 0}},
      {"CYCL", {"showcycl", "", 0}},    {"CHIV", {"write_chiv", "", 0}},
      {"BANK", {"writebank", "", 0}},   {"DIPO", {"showdipo", "", 0}},
      {"REFI", {"writeref", "", 0}},    {"UIJ ", {"eigenuij", "", 0}},
      {"MATR", {"writematrix", "", 0}}, {"DORB", {"write_dorb", "", 0}},
      {"WILS", {"writwilson", "", 0}},  {"SCAL", {"write_scale", "", 0}},
      {"SCA ", {"write_scale", "", 0}}, {"FLAC", {"rfactorw_flack", "", 0}},
      {"FLAK", {"rfactorw_flack", "", 0}}, {"FREE", {"write_free_rfac", "", 0}},
      {"DELY", {"write_dely", "", 0}},  {"MERG", {"hkl_merge", "", 0}},
      {"FDEF", {"writefdef", "FDEF", 0}}, {"FPOT", {"writefdef", "FPOT", 0}},
      {"FCAL", {"writefcal", "FCAL", 0}}, {"FOUR", {"writefou", "FOUR", 0}},
      {"FCNS", {"writefou", "FCNS", 0}}, {"FCF3", {"writefcf", "", 3}},
      {"FCF4", {"writefcf", "", 4}},    {"FCF6", {"writefcf", "", 6}},
      {"FCF ", {"writefcf", "", 6}},    {"HKL ", {"write_hkl", "", 0}},
      {"FCFW", {"writefcfw", "", 0}},   {"MISS", {"write_miss_hkl", "", 0}},
      {"CIF ", {"writecif", "CIF", 0}}, {"CIFM", {"writecif", "CIFM", 0}},
      {"BERN", {"writelist", "", 0}},   {"LIST", {"writelist", "", 0}},
      {"PLMS", {"writeplms", "", 0}},   {"MOLL", {"writemolly", "", 0}},
      {"ORTH", {"writeparorth", "", 0}}, {"PDB ", {"writepdb", "", 0}},
      {"SHEL", {"writeshelx", "", 0}},  {"VASP", {"writevasp", "", 0}},
      {"QUAN", {"write_quantum_espresso", "", 0}}, {"CRYS", {"write_crystal", "", 0}},
      {"XYZ ", {"writexyz", "", 0}},    {"PARA", {"savepara", "", 0}},
      {"XD  ", {"write_xd", "", 0}},
  };
  return t;
}

}  // namespace

void cmd_writ(ZernaState& st, const CommandWords& cw) {
  if (cw.nwords < 2) {
    warning(st, UNIT_LISTING, "WRIT", cw.line, " expecting keyword after WRIT");
    return;
  }
  const std::string& w2 = cw.w2;
  if (w2 == "AXES") {
    st.neighbours.printflag.axes = 1;
    call_service(st, "coordsys_zerna", cw.line);
    return;
  }
  if (w2 == "DEVS") {
    plms_devsym(st, cw.line);
    return;
  }
  if (w2 == "RFAC") {
    writ_rfac(st, cw);
    return;
  }
  if (w2 == "VERS") {
    con_free(st, {rtrim(st.filenames.PARFILE) + " " + rtrim(st.filenames.PARNEXT)});
    return;
  }
  if (w2 == "STAR") {
    con_free(st, {"WRIT STAR  test ZernaViewer", 10.0f});
    con_free(st, {rtrim(cw.line.size() > 10 ? cw.line.substr(10) : std::string())});
    return;
  }
  if (w2 == "BUGS") {
    lst_free(st, {"programme crashes on demand ! "});
    con_free(st, {"programme crashes on demand ! "});
    throw CrashRequest();
  }
  auto it = writ_table().find(w2);
  if (it == writ_table().end()) {
    warning(st, UNIT_LISTING, "WRIT " + w2, cw.line, " unknown keyword after WRIT");
    return;
  }
  call_service(st, it->second.service, ServiceArgs{cw.line, it->second.word, it->second.number});
}

}  // namespace zerna
