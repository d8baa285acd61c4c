// The slice class is real now; the stand-in view still includes this name.
#pragma once
#include "maps/ClippingPlane.h"
