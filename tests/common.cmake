# Shared utilities, the window layer and the test tools.
suite_unit_test(unit_tests
  SOURCES unit/delimited_test.cpp unit/process_match_test.cpp unit/scanner_link_test.cpp
          unit/baseline_format_test.cpp
  LIBS common_portable baseline_format)

suite_win_test(win_tests
  SOURCES win/process_utils_test.cpp win/text_case_win_test.cpp win/ansi_text_test.cpp)

if(WIN32)
  # Built like the programs, so the resource pipeline is tested too.
  add_suite_program(UiFixture ICON ${PROJECT_SOURCE_DIR}/common/resources/standin.ico
                    DESCRIPTION "Window layer test fixture" SOURCES e2e/ui_fixture.cpp)
endif()
suite_e2e_test(e2e_foundation_tests
  SOURCES e2e/window_layer_test.cpp e2e/scanner_standin_test.cpp)
if(WIN32)
  add_dependencies(e2e_foundation_tests UiFixture ScannerStandIn)
  add_dependencies(win_tests TestSleeper)
endif()
