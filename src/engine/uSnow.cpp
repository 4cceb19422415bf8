#include "engine/uSnow.h"
