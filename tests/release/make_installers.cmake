# Makes the packages the installer tests install, in script mode, as
# scripts/package does: <OUT_DIR>/current with VERSION and <OUT_DIR>/higher
# with HIGHER_VERSION (the same programs, packaged as an upgrade).
# Inputs (-D): SOURCE_DIR, BIN_DIR, VERSION, HIGHER_VERSION, OUT_DIR.
file(REMOVE_RECURSE ${OUT_DIR})
foreach(which current higher)
  if(which STREQUAL "current")
    set(version ${VERSION})
  else()
    set(version ${HIGHER_VERSION})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DBIN_DIR=${BIN_DIR} -DVERSION=${version}
                          -DOUT_DIR=${OUT_DIR}/${which} -P ${SOURCE_DIR}/cmake/PackageSuite.cmake
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "packaging ${version} failed")
  endif()
endforeach()
