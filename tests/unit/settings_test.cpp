#include "tests/unit/settings_cases.h"
