# Quellant's alerts for many files: the new-files alert shown (its text laid
# out and set into the memo) and the delete-list box ticked for every file.
if(WIN32)
  add_executable(monitor_alert_bench monitor_alert_bench.cpp)
  target_link_libraries(monitor_alert_bench PRIVATE monitor_bench_support monitor_pass win_test_support baseline_format)
  add_dependencies(monitor_alert_bench Quellant)

  add_executable(monitor_delete_list_bench monitor_delete_list_bench.cpp)
  target_link_libraries(monitor_delete_list_bench PRIVATE monitor_bench_support monitor_pass monitor_store win_test_support)
endif()
