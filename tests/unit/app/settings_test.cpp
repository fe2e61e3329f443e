#include "tests/support/settings_cases.h"
