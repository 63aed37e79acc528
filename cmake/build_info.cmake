# What --version prints besides the kernel: the version of project(), given to
# report/version.h as KELVOR_VERSION, and the commit the build comes from, defined in a source
# written at every build (see write_build_commit.cmake) and linked into the driver layer.
target_compile_definitions(kelvor_report PUBLIC KELVOR_VERSION="${PROJECT_VERSION}")
set(KELVOR_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated)
find_program(KELVOR_GIT git)
add_custom_target(kelvor_build_commit
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DOUTPUT=${KELVOR_GENERATED}/build_commit.cpp
          -DGIT=${KELVOR_GIT} -P ${CMAKE_CURRENT_LIST_DIR}/write_build_commit.cmake
  BYPRODUCTS ${KELVOR_GENERATED}/build_commit.cpp
  COMMENT "Recording the commit for --version" VERBATIM)
add_library(kelvor_build_info STATIC ${KELVOR_GENERATED}/build_commit.cpp)
target_include_directories(kelvor_build_info PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(kelvor_build_info kelvor_build_commit)
target_link_libraries(kelvor_driver PUBLIC kelvor_build_info)
