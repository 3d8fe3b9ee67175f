# Ostrel, the executable locker.
suite_unit_test(ostrel_unit_tests
  SOURCES unit/ostrel_lock_rules_test.cpp unit/ostrel_terminate_command_test.cpp
  LIBS locker_rules)
