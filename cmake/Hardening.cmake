# Every program is built with Debian's hardening (what dpkg-buildflags gives with hardening=+all):
# fortified C library calls, the stack protector, checked format strings, full RELRO with
# immediate binding, and position-independent executables.
option(ZORVEL3_HARDENING "Build with Debian's hardening flags" ON)
if(ZORVEL3_HARDENING)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # Fortification works only with the optimiser on, and hides faults from AddressSanitizer. A
  # compiler that defines a level of its own is overruled rather than warned about.
  if(NOT ZORVEL3_ASAN)
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>" "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
endif()
