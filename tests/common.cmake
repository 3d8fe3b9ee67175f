# Shared utilities, the window layer and the test tools.
suite_unit_test(unit_tests
  SOURCES unit/delimited_test.cpp unit/process_match_test.cpp unit/scanner_link_test.cpp
          unit/baseline_format_test.cpp
  LIBS common_portable baseline_format)

suite_win_test(win_tests
  SOURCES win/process_utils_test.cpp win/text_case_win_test.cpp)

if(WIN32)
  add_executable(UiFixture WIN32 e2e/ui_fixture.cpp)
  target_link_libraries(UiFixture PRIVATE common_win)
endif()
suite_e2e_test(e2e_foundation_tests
  SOURCES e2e/window_layer_test.cpp e2e/scanner_standin_test.cpp)
if(WIN32)
  add_dependencies(e2e_foundation_tests UiFixture ScannerStandIn)
  add_dependencies(win_tests TestSleeper)
endif()
