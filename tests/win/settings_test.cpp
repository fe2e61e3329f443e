// The same settings cases as on the host, here read by GetPrivateProfileStringW.
#include "tests/unit/settings_cases.h"
