# Fails when a Windows executable imports a DLL that Windows itself does not ship (the C++ runtime,
# libgcc, winpthread, libcurl, zlib, ... must be linked in).
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DEXECUTABLE=wd-cli.exe -P check-system-dlls.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
set(system_dlls advapi32 bcrypt crypt32 gdi32 iphlpapi kernel32 msvcrt ntdll ole32 secur32 shell32
    shlwapi ucrtbase user32 userenv wldap32 ws2_32)
set(foreign)
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-")
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${EXECUTABLE} needs DLLs that Windows does not ship: ${foreign}")
endif()
