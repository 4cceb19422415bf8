#include "uGifWriter.h"
