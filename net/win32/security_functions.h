#pragma once
// The SSPI entry points the SChannel session calls, taken from the security
// function table (InitSecurityInterfaceW) rather than linked one by one, so
// that a test can put a table of its own in front of the system's: one that
// answers as a Windows release does where Wine's SChannel answers otherwise.
#include <windows.h>
//
#define SECURITY_WIN32
#include <security.h>

namespace quillon::net {

// The table new sessions use: the system's, or the one a test put in place.
// nullptr when the system has none (the session then fails as TlsFailureKind::System).
const SecurityFunctionTableW* SecurityFunctions();

// Tests: sessions created from now on call through table (which must
// outlive them); nullptr puts the system's back.
void UseSecurityFunctionsForTests(const SecurityFunctionTableW* table);

}  // namespace quillon::net
