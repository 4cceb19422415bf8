// Placeholder until this unit is written.
#include "objects/uGifAnimation.h"
