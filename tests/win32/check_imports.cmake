# Reads the import table of a Windows program and fails when it names a DLL that Windows
# does not ship (the compiler's runtime libraries, for instance, must be linked in).
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=db_install_pos.exe -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
set(windows_dlls
  advapi32 bcrypt comctl32 comdlg32 crypt32 gdi32 imm32 kernel32 msvcrt ntdll odbc32 ole32
  oleaut32 rpcrt4 secur32 shell32 shlwapi ucrtbase user32 uxtheme version winmm ws2_32)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot read the import table of ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
set(imported)
set(foreign)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  list(APPEND imported "${dll}")
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  if(NOT name IN_LIST windows_dlls AND NOT name MATCHES "^api-ms-win-crt-")
    list(APPEND foreign "${dll}")
  endif()
endforeach()
if(NOT "KERNEL32.dll" IN_LIST imported)
  message(FATAL_ERROR "no import table read from ${PROGRAM}: ${imported}")
endif()
if(foreign)
  message(FATAL_ERROR "${PROGRAM} needs DLLs that Windows does not ship: ${foreign}")
endif()
message(STATUS "${PROGRAM} imports only Windows DLLs: ${imported}")
