// `rect` lives beside `Vector`; this header is here for callers that include it by name.
#pragma once
#include <geom/vector.h>
