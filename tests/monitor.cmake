# Quellant: portable decisions natively, the program end to end under Wine.
suite_unit_test(monitor_unit_tests
  SOURCES unit/monitor_alert_layout_test.cpp unit/monitor_shell_rules_test.cpp
          unit/monitor_file_findings_test.cpp unit/monitor_new_files_test.cpp
          unit/monitor_registry_findings_test.cpp unit/monitor_watched_folders_test.cpp
          unit/monitor_file_pass_test.cpp unit/monitor_registry_pass_test.cpp unit/memory_registry.cpp
          unit/monitor_change_watch_test.cpp unit/monitor_findings_record_test.cpp
          unit/monitor_hand_over_test.cpp unit/monitor_quarantine_command_test.cpp
  LIBS monitor_pass monitor_watch monitor_store monitor_files_memory baseline_format nlohmann_json_headers)

suite_e2e_test(monitor_e2e_tests
  SOURCES e2e/monitor_shell_test.cpp e2e/monitor_file_checks_test.cpp e2e/monitor_new_files_test.cpp
          e2e/monitor_registry_test.cpp e2e/monitor_scanner_view_test.cpp
          e2e/monitor_lifecycle_test.cpp e2e/monitor_head_checks_test.cpp
          e2e/monitor_scan_interval_test.cpp
          e2e/monitor_pass_guards_test.cpp
          e2e/monitor_replace_cut_short_test.cpp e2e/monitor_dotted_names_test.cpp
          e2e/monitor_long_paths_test.cpp
          e2e/monitor_content_checks_test.cpp e2e/monitor_pass_on_change_test.cpp
          e2e/monitor_findings_records_test.cpp
  LIBS baseline_format monitor_store nlohmann_json_headers)

if(WIN32)
  # The strings ReportEventW was given, as Wine prints them: the finding (a
  # warning) with the missing file's path, then the action (information).
  add_test(NAME MonitorEventLogStrings
           COMMAND monitor_e2e_tests --gtest_also_run_disabled_tests
                   --gtest_filter=MonitorFindingsRecordsTest.DISABLED_EventLogReceivesTheFindingAndTheAction
           WORKING_DIRECTORY $<TARGET_FILE_DIR:monitor_e2e_tests>)
  set_tests_properties(MonitorEventLogStrings PROPERTIES
    TIMEOUT 180 LABELS e2e RESOURCE_LOCK wine_programs
    PASS_REGULAR_EXPRESSION "warn:eventlog:ReportEventW L\"[^\"]*gone-for-the-event-log\\.exe\"[^\n]*\n.*trace:eventlog:ReportEventW L\"Delete files from database: done\\\\r\\\\n[^\"]*gone-for-the-event-log\\.exe\".*\\[  PASSED  \\] 1 test"
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  # A findings file that cannot be written: one error event naming it and
  # the reason, though the pass had four records.
  add_test(NAME MonitorFindingsFileUnwritable
           COMMAND monitor_e2e_tests --gtest_also_run_disabled_tests
                   --gtest_filter=MonitorFindingsRecordsTest.DISABLED_AFindingsFileThatCannotBeWrittenIsReportedOnce
           WORKING_DIRECTORY $<TARGET_FILE_DIR:monitor_e2e_tests>)
  set_tests_properties(MonitorFindingsFileUnwritable PROPERTIES
    TIMEOUT 180 LABELS e2e RESOURCE_LOCK wine_programs
    PASS_REGULAR_EXPRESSION "(err|warn):eventlog:ReportEventW L\"The findings file cannot be written: [^\"]*\\\\\\\\w\\\\r\\\\n[A-Za-z].*\\[  PASSED  \\] 1 test"
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\];cannot be written.*cannot be written")
endif()
if(WIN32)
  add_dependencies(monitor_e2e_tests Quellant ScannerStandIn TestSleeper)
endif()

if(WIN32)
  # Not tests: they put the monitor's windows on screen for scripts/screenshot.
  add_executable(MonitorShotDriver e2e/monitor_shot_driver.cpp)
  target_link_libraries(MonitorShotDriver PRIVATE win_test_support baseline_format)
  add_dependencies(MonitorShotDriver Quellant ScannerStandIn)

  add_executable(QuarantineShotDriver e2e/quarantine_shot_driver.cpp)
  target_link_libraries(QuarantineShotDriver PRIVATE win_test_support monitor_store)
  add_dependencies(QuarantineShotDriver Quellant)

  add_executable(RegistryShotDriver e2e/registry_shot_driver.cpp)
  target_link_libraries(RegistryShotDriver PRIVATE win_test_support)
  add_dependencies(RegistryShotDriver Quellant ScannerStandIn)
endif()

# The monitor's registry calls on exact names, against Wine's registry.
suite_win_test(monitor_registry_win_tests
  SOURCES win/monitor_registry_keys_test.cpp ${PROJECT_SOURCE_DIR}/monitor/win/registry_keys.cpp
  LIBS monitor_store)
if(WIN32)
  target_link_libraries(monitor_registry_win_tests PRIVATE monitor_files)
endif()

# The monitor's folders include only downward (scripts/check-layout).
if(NOT WIN32)
  add_test(NAME monitor_layout_includes_downward COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-layout)
  set_tests_properties(monitor_layout_includes_downward PROPERTIES LABELS unit)
endif()

# The quarantine end to end: keeping by the alerts' choices and the delete
# list, and "Quellant.exe /quarantine" (window and console commands).
suite_e2e_test(monitor_quarantine_tests
  SOURCES e2e/monitor_quarantine_test.cpp e2e/monitor_quarantine_restore_test.cpp
  LIBS monitor_store nlohmann_json_headers)
if(WIN32)
  add_dependencies(monitor_quarantine_tests Quellant ScannerStandIn)
endif()
