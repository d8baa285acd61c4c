// ADAT VIR: proposed bond charges at the middle of every bond and lone pairs
// on oxygen, sulfur and nitrogen atoms, printed as parameter-file records
// with the kappa lines and suggested restraint and constraint lines; the
// model and the files are not changed.
#pragma once

namespace zerna {

struct ZernaState;

void adatvirt(ZernaState& st);
// Lone pairs, numbered after the nq bond charges.
void adatlonepair(ZernaState& st, int nq);

}  // namespace zerna
