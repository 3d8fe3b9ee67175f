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

# The release's MSI installed silently into a scanner's folder under Wine,
# the installed monitor run once, upgraded by a higher version, a downgrade
# refused, and uninstalled. The packages are made first, as a fixture.
if(WIN32)
  if(NOT PROJECT_VERSION_PATCH)
    set(PROJECT_VERSION_PATCH 0)
  endif()
  math(EXPR higherPatch "${PROJECT_VERSION_PATCH} + 1")
  set(higherVersion ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${higherPatch})

  add_executable(ReleaseInstallerTests release/installer_test.cpp)
  target_link_libraries(ReleaseInstallerTests PRIVATE win_test_support msi GTest::gtest_main)
  target_compile_definitions(ReleaseInstallerTests PRIVATE SUITE_VERSION="${PROJECT_VERSION}"
                             SUITE_HIGHER_VERSION="${higherVersion}")
  add_dependencies(ReleaseInstallerTests Quellant Prosk Ostrel ScannerStandIn)

  add_test(NAME ReleaseInstaller.MakePackages
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBIN_DIR=$<TARGET_FILE_DIR:Quellant>
                   -DVERSION=${PROJECT_VERSION} -DHIGHER_VERSION=${higherVersion}
                   -DOUT_DIR=$<TARGET_FILE_DIR:ReleaseInstallerTests>/release_installer
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/release/make_installers.cmake)
  set_tests_properties(ReleaseInstaller.MakePackages PROPERTIES LABELS e2e TIMEOUT 180
                       FIXTURES_SETUP release_installers)
  gtest_discover_tests(ReleaseInstallerTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       WORKING_DIRECTORY $<TARGET_FILE_DIR:ReleaseInstallerTests>
                       PROPERTIES TIMEOUT 600 LABELS e2e RESOURCE_LOCK wine_programs
                                  FIXTURES_REQUIRED release_installers)
endif()
