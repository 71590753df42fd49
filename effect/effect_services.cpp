#include "effect/effect_services.h"
