// Handlers of the command words that the command interpreter carries out
// itself. Each receives the cleaned command line (or its words).
#pragma once

#include <string>

#include "commands/dispatcher.h"

namespace zerna {

struct ZernaState;

// Run-option words.
void cmd_parl(ZernaState& st, const CommandWords& cw);
void cmd_info(ZernaState& st, const CommandWords& cw);
void cmd_syst(ZernaState& st, const CommandWords& cw);
void cmd_hkli(ZernaState& st, const CommandWords& cw);
void cmd_hklr(ZernaState& st, const CommandWords& cw);
// HKLR F (mode 1) or HKLR I (mode 2), also reached by the older FOBS and
// IOBS; reflections already read are read again in the new quantity.
void set_refinement_quantity(ZernaState& st, int mode, const std::string& line);
void cmd_enan(ZernaState& st, const CommandWords& cw);
void cmd_rest(ZernaState& st, const CommandWords& cw);
void cmd_filt(ZernaState& st, const CommandWords& cw);
void cmd_sigc(ZernaState& st, const CommandWords& cw);
void cmd_delf(ZernaState& st, const CommandWords& cw);
void cmd_omit(ZernaState& st, const CommandWords& cw);
void cmd_grid(ZernaState& st, const CommandWords& cw);
void cmd_refi(ZernaState& st, const CommandWords& cw);
void cmd_radi(ZernaState& st, const CommandWords& cw);
void cmd_scat(ZernaState& st, const CommandWords& cw);

// File declarations and generators.
void cmd_file(ZernaState& st, const CommandWords& cw);
void cmd_prep(ZernaState& st, const CommandWords& cw);
// Existence tests of declared input files; the name is replaced by the
// resolved path.
void open_file_wrkdir(ZernaState& st, const std::string& line, const std::string& keyword,
                      std::string& name);
void checkopenfile(ZernaState& st, const std::string& line, const std::string& keyword,
                   std::string& name);

// Output and analysis words.
void cmd_writ(ZernaState& st, const CommandWords& cw);

// Verbosity.
void decodeverb(ZernaState& st, const std::string& line);

// Older command syntax.
void commandold(ZernaState& st, const std::string& w1, const std::string& w2,
                const std::string& line);

// Automatic refinement.
void autorefine(ZernaState& st, const std::string& line);

// Model-editing commands.
void neutr(ZernaState& st, const std::string& line);
void read_charges(ZernaState& st, const std::string& line);
void paramult(ZernaState& st, const std::string& line);
void plms_devsym(ZernaState& st, const std::string& line);
void zero(ZernaState& st, const std::string& line);
void shake_molec(ZernaState& st, const std::string& line);
void move_xyz(ZernaState& st, const std::string& line);
void translate(ZernaState& st, const std::string& line);
void rotate(ZernaState& st, const std::string& line);
void swap_xyz(ZernaState& st, const std::string& line);
void symolecule(ZernaState& st, const std::string& line);
void enantiomorph(ZernaState& st, const std::string& line);
void setscalefac(ZernaState& st, const std::string& line);
void setmultipol(ZernaState& st, const std::string& line);
void set_kappa2_level(ZernaState& st, const std::string& line);
void setuijpos(ZernaState& st);
void raniso(ZernaState& st, const std::string& line);

}  // namespace zerna
