# The release zip of scripts/package: unpacked, its sums checked and the
# programs' version resources read through Wine.
if(WIN32)
  add_executable(VersionInfo release/version_info.cpp)
  target_link_libraries(VersionInfo PRIVATE version)
  add_test(NAME ReleasePackage.ZipHoldsTheProgramsReadmePicturesAndTheirSums
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBIN_DIR=$<TARGET_FILE_DIR:Quellant>
                   -DVERSION=${PROJECT_VERSION} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/release_package
                   -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR} -DVERSION_INFO=$<TARGET_FILE:VersionInfo>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/release/check_package.cmake)
  set_tests_properties(ReleasePackage.ZipHoldsTheProgramsReadmePicturesAndTheirSums
                       PROPERTIES LABELS win TIMEOUT 180)
  add_dependencies(VersionInfo Quellant Prosk Ostrel)
endif()
