# Read by cpack before it packs. The Depends field comes from dpkg-shlibdeps: without it CPack
# would quietly write a package that depends on nothing.
find_program(KELVOR_SHLIBDEPS dpkg-shlibdeps)
if(NOT KELVOR_SHLIBDEPS)
  message(FATAL_ERROR "the Debian package needs dpkg-shlibdeps (Debian package dpkg-dev)")
endif()
