// The critical-point menu lives beside the atom menu.
#pragma once

#include "selection/SelectionRightMenu.h"
