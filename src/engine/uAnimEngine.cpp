#include "engine/uAnimEngine.h"
