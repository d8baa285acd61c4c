// Numbered versions of the parameter file: the next name of a series, the
// writing of the model under the next-version name, and WRIT PARA.
#pragma once

#include <string>

#include "model/model_services.h"

namespace zerna {

struct ZernaState;

// Trailing number (up to four characters, a sign included) of a name; 0
// when there is none. The name is cleaned in place first.
int getversion(std::string& name);

// WRIT PARA [name]: without a name both the read name and the next-version
// name advance and the model is written under the new next-version name;
// with a name the model is written once to that name in the working
// directory and the numbered series goes on where it was.
void savepara(ZernaState& st, const std::string& line);

}  // namespace zerna
