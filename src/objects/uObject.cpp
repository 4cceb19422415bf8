// Placeholder until this unit is written.
#include "objects/uObject.h"
