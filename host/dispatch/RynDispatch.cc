#include "RynDispatch.h"
