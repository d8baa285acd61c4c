// Refinement set-up and normal-matrix solvers: everything the command
// interpreter and the refinement cycle call.
#pragma once

#include "solvers/conj_grad.h"
#include "solvers/eigen_filter.h"
#include "solvers/matrix_checks.h"
#include "solvers/matrix_storage.h"
#include "solvers/overall_reset.h"
#include "solvers/refi_options.h"
#include "solvers/sele_command.h"
#include "solvers/sele_file.h"
#include "solvers/sele_words.h"
#include "solvers/solver_records.h"
#include "solvers/sym_eigen.h"
#include "solvers/variables.h"
