#include "runcontext/context.h"
