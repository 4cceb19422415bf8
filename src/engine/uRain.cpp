#include "engine/uRain.h"
