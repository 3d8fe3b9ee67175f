# Quellant: the scan pass, the idle alert, the new-files walk and the
# registry check, each against a bare baseline.
if(WIN32)
  add_library(monitor_bench_support STATIC bench_support.cpp)
  target_include_directories(monitor_bench_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(monitor_bench_support PUBLIC baseline_format PRIVATE win_test_support psapi bcrypt)

  add_executable(monitor_pass_bench monitor_pass_bench.cpp)
  target_link_libraries(monitor_pass_bench PRIVATE monitor_bench_support win_test_support baseline_format)
  add_dependencies(monitor_pass_bench Quellant)

  add_executable(monitor_new_files_bench monitor_new_files_bench.cpp)
  target_link_libraries(monitor_new_files_bench PRIVATE monitor_bench_support monitor_pass win_test_support)

  add_executable(monitor_registry_bench monitor_registry_bench.cpp)
  target_link_libraries(monitor_registry_bench PRIVATE monitor_bench_support win_test_support baseline_format)
  add_dependencies(monitor_registry_bench Quellant)
endif()

# Recorded files looked up by listing against the bare per-file loop.
if(WIN32)
  add_executable(monitor_lookup_bench monitor_lookup_bench.cpp)
  target_link_libraries(monitor_lookup_bench PRIVATE monitor_bench_support monitor_store win_test_support psapi)
endif()

# Quellant's pass on a change: change to alert, the idle cost of the
# watches, a day's CPU against a pass every 20 s, and a burst of changes.
if(WIN32)
  add_executable(monitor_change_bench monitor_change_bench.cpp)
  target_link_libraries(monitor_change_bench PRIVATE monitor_bench_support win_test_support baseline_format)
  add_dependencies(monitor_change_bench Quellant)
endif()

# Keeping files in the quarantine: one large file, and many new files deleted,
# against the bare copy written through and digested.
if(WIN32)
  add_executable(monitor_quarantine_bench monitor_quarantine_bench.cpp)
  target_link_libraries(monitor_quarantine_bench PRIVATE monitor_bench_support monitor_pass monitor_quarantine_place
                        win_test_support bcrypt)
endif()
