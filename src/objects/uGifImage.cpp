// Placeholder until this unit is written.
#include "objects/uGifImage.h"
