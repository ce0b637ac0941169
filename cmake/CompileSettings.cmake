# One target that carries the language level and warnings; every target of ours links it.
add_library(kelvane_settings INTERFACE)
target_compile_features(kelvane_settings INTERFACE cxx_std_20)
if(MSVC)
  target_compile_options(kelvane_settings INTERFACE /W4)
else()
  target_compile_options(kelvane_settings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
endif()
# CI treats every warning as an error; local builds stay forgiving.
if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
  if(MSVC)
    target_compile_options(kelvane_settings INTERFACE /WX)
  else()
    target_compile_options(kelvane_settings INTERFACE -Werror)
  endif()
endif()
# The hardening Debian builds its own packages with, for the optimised builds we ship.
if(NOT MSVC AND NOT WIN32 AND NOT EMSCRIPTEN)
  target_compile_options(kelvane_settings INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo>:-D_FORTIFY_SOURCE=2 -fstack-protector-strong>)
  target_link_options(kelvane_settings INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo>:LINKER:-z,relro,-z,now>)
endif()
