#include "engine/uSceneObjects.h"
