# Prosk, the process manager.
suite_unit_test(prosk_unit_tests
  SOURCES unit/prosk_labels_test.cpp unit/prosk_process_list_test.cpp unit/prosk_handler_test.cpp
  LIBS prosk_portable)

suite_win_test(prosk_win_tests
  SOURCES win/prosk_find_proc_test.cpp
  LIBS prosk_win)

suite_e2e_test(prosk_e2e_tests
  SOURCES e2e/prosk_test.cpp
  LIBS prosk_portable)

if(WIN32)
  add_dependencies(prosk_win_tests TestSleeper Prosk)
  add_dependencies(prosk_e2e_tests TestSleeper Prosk)
  # Brings a running Prosk into a state worth a picture (scripts/screenshot).
  add_executable(ProskShotDriver e2e/prosk_shot_driver.cpp)
  target_link_libraries(ProskShotDriver PRIVATE win_test_support prosk_portable)
endif()
