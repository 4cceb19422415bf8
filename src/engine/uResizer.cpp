#include "engine/uResizer.h"
