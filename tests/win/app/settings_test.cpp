// The same settings cases as on the host, here read by GetPrivateProfileStringW.
#include "tests/support/settings_cases.h"
