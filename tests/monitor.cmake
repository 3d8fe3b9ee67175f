# Quellant: portable decisions natively, the program end to end under Wine.
suite_unit_test(monitor_unit_tests
  SOURCES unit/monitor_alert_layout_test.cpp unit/monitor_shell_rules_test.cpp
          unit/monitor_file_findings_test.cpp unit/monitor_registry_findings_test.cpp
  LIBS quellant_core)

suite_e2e_test(monitor_e2e_tests
  SOURCES e2e/monitor_shell_test.cpp e2e/monitor_file_checks_test.cpp e2e/monitor_registry_test.cpp)
if(WIN32)
  add_dependencies(monitor_e2e_tests Quellant ScannerStandIn TestSleeper)
endif()
