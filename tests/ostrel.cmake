# Ostrel, the executable locker.
suite_unit_test(ostrel_unit_tests
  SOURCES unit/ostrel_lock_rules_test.cpp unit/ostrel_terminate_command_test.cpp
  LIBS locker_rules)

suite_e2e_test(ostrel_e2e_tests
  SOURCES e2e/ostrel_locker_test.cpp e2e/ostrel_link_loop_test.cpp e2e/ostrel_support.cpp)
if(WIN32)
  add_dependencies(ostrel_e2e_tests Ostrel ScannerStandIn)
endif()
