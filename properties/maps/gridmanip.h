// The GRID command of the properties program.
#pragma once

namespace vzerna {

struct VZernaState;

void gridmanip(VZernaState& st);

}  // namespace vzerna
