// Placeholder until this unit is written.
#include "objects/uPictureDecoder.h"
