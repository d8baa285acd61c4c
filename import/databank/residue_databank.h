// The residue databank file: its choice in the dialogue (while the
// databank switch is on) and its reading into the residue dictionary.
#pragma once

namespace zimport {

struct ImportState;
struct InputFile;
struct ResidueDictionary;

// The databank questions: file name, neutralisation, first-atom number.
// CIF input clears the switch (no residue names).
void open_databank(ImportState& st, InputFile& f);
// Reads the whole file into the dictionary; unreadable lines are counted
// warnings.
void read_db(ImportState& st, InputFile& f, ResidueDictionary& d);

}  // namespace zimport
