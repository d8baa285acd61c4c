// Population and multipole equivalences: the AVEVAL, AVEPLM, AVEPVM,
// CONVAL, CONPLM and CONPVM lines (average or link the valence and
// multipole populations of chemically equivalent atoms), their ALL DIS and
// ALL IDE forms, and the check pass that brings linked atoms into line and
// recomputes the valence group weights.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Reading pass over the six kinds; ireport 1 sends the summary to the
// listing, any other value to the check file.
void conpvplm(ZernaState& st, int ireport);

// Workers on the current identity list (st.atomread.idlist); neff counts
// the effective equivalences.
void aveval(ZernaState& st, int& neff);
void aveplm(ZernaState& st, int& neff);
void cons_val(ZernaState& st, int& neff);
void cons_plm(ZernaState& st, int& neff);

// ALL DIS and ALL IDE forms of a line (cleaned, kind in its first six
// characters).
void conpdiso(ZernaState& st, const std::string& line);
void conpiden(ZernaState& st, const std::string& line);

// Check pass: links made consistent, populations of linked atoms set from
// their reference, group weights and the link count recomputed.
void checkconp(ZernaState& st);
void checkconpatom(ZernaState& st, int iatom, int iref, char kind);

// The two link tables on the check file, `per_line` numbers a line.
void cons_link_tables(ZernaState& st, int per_line);

}  // namespace zerna
