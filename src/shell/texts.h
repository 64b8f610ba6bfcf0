// Bounded texts now live in the platform layer; this name stays for code that still uses it.
#pragma once

#include "platform/boundedtext.h"
