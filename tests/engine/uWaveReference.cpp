#include "engine/uWaveReference.h"
