# Fails when the executable imports a DLL that a clean Windows does not ship
# (a MinGW runtime or zlib1.dll would run under Wine and fail on Windows).
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n\r]+" names "${dump}")
set(allowed KERNEL32 USER32 GDI32 ADVAPI32 SHELL32 COMCTL32 OLE32 OLEAUT32 WS2_32 MSVCRT
            COMDLG32 VERSION SHLWAPI UXTHEME SECUR32 CRYPT32 BCRYPT)
foreach(line ${names})
  string(REGEX REPLACE "DLL Name: ([^.]+)\\.[dD][lL][lL].*" "\\1" dll "${line}")
  string(TOUPPER "${dll}" dll)
  list(FIND allowed "${dll}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${EXE} imports ${dll}.dll, which is not a Windows system DLL")
  endif()
  message(STATUS "import ${dll}.dll: system DLL")
endforeach()
