# What `make install` puts under the prefix and `make package` into kelvor_<version>_amd64.deb:
#   bin/KELVOR, bin/kelvor (a link to it), share/man/man1/kelvor.1.gz (KELVOR.1.gz a link),
#   share/bash-completion/completions/kelvor (KELVOR a link), and share/doc/kelvor: README.md,
#   docs/ (the manual and the method notes), copyright, changelog.gz and examples/. Only the tool is built for them, never the tests.
set(KELVOR_STAGE ${CMAKE_CURRENT_BINARY_DIR}/install-files)
file(MAKE_DIRECTORY ${KELVOR_STAGE}/bin ${KELVOR_STAGE}/man ${KELVOR_STAGE}/completions)
file(CREATE_LINK KELVOR ${KELVOR_STAGE}/bin/kelvor SYMBOLIC)
file(CREATE_LINK kelvor.1.gz ${KELVOR_STAGE}/man/KELVOR.1.gz SYMBOLIC)
file(CREATE_LINK kelvor ${KELVOR_STAGE}/completions/KELVOR SYMBOLIC)
# Compressed as Debian keeps them: gzip -9, without a name or time stamp.
foreach(page docs/kelvor.1 packaging/changelog)
  get_filename_component(name ${page} NAME)
  set(gzipped ${KELVOR_STAGE}/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${CMAKE_CURRENT_SOURCE_DIR}/${page} ${gzipped}
    DEPENDS ${page} VERBATIM)
  list(APPEND KELVOR_GZIPPED ${gzipped})
endforeach()
add_custom_target(kelvor_install_files ALL DEPENDS ${KELVOR_GZIPPED})

set(KELVOR_DOCDIR share/doc/kelvor)
install(TARGETS KELVOR RUNTIME DESTINATION bin)
install(FILES ${KELVOR_STAGE}/bin/kelvor DESTINATION bin)
install(FILES ${KELVOR_STAGE}/kelvor.1.gz ${KELVOR_STAGE}/man/KELVOR.1.gz DESTINATION share/man/man1)
install(FILES packaging/kelvor.bash DESTINATION share/bash-completion/completions RENAME kelvor)
install(FILES ${KELVOR_STAGE}/completions/KELVOR DESTINATION share/bash-completion/completions)
install(FILES README.md packaging/copyright ${KELVOR_STAGE}/changelog.gz DESTINATION ${KELVOR_DOCDIR})
install(FILES docs/manual.md docs/methods.md DESTINATION ${KELVOR_DOCDIR}/docs)
install(FILES examples/tandem_dna.txt examples/tandem_dna.truth DESTINATION ${KELVOR_DOCDIR}/examples)

# cpack runs the install target's preinstall step, which would otherwise build everything,
# the tests too; make install and make package build the tool before it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(KELVOR_MAINTAINER "KELVOR maintainers <maintainers@users.noreply.c-seed-d22770ea.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KELVOR_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find the tandem repeat shared by a set of sequences")
set(CPACK_PACKAGE_DESCRIPTION "Given DNA or protein sequences, KELVOR places one repeat
segment in each, made of copies of a repeat unit separated by short gaps, and
learns the unit's motif and the background by Bayesian sampling. It writes a
plain-text report (segments, motif matrix, consensus, every copy with its
log-odds and p-value) and optionally BED, GFF3, MEME, JSON, a sequence logo and
the chain's trace.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: computed by dpkg-shlibdeps from the libraries the binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_checks.cmake)
include(CPack)

if(KELVOR_TESTS)
  # make install into a temporary DESTDIR, then the installed tool, man page and completion;
  # and the commit --version names, on checkouts and on folders that are none.
  add_test(NAME packaging.install
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/install_test.sh ${CMAKE_CURRENT_BINARY_DIR}
            ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME packaging.build_commit
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/build_commit_test.sh ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(packaging.install packaging.build_commit PROPERTIES TIMEOUT 120)
endif()
