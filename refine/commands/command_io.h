// Small output helpers shared by the command handlers.
#pragma once

#include <initializer_list>
#include <string>

#include "Lib/fortran_io.h"
#include "state/zerna_state.h"

namespace zerna {

inline void lst(ZernaState& st, const std::string& line) { st.io.to_listing(line); }
inline void chk(ZernaState& st, const std::string& line) { st.io.to_check(line); }
inline void con(ZernaState& st, const std::string& line) { st.io.to_console(line); }
// Free-format lines: one blank, then the items.
inline void lst_free(ZernaState& st, std::initializer_list<fio::Value> v) { st.io.to_listing(fio::free_line(v)); }
inline void chk_free(ZernaState& st, std::initializer_list<fio::Value> v) { st.io.to_check(fio::free_line(v)); }
inline void con_free(ZernaState& st, std::initializer_list<fio::Value> v) { st.io.to_console(fio::free_line(v)); }

}  // namespace zerna
