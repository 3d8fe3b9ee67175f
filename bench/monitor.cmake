# Quellant: the scan pass and the idle alert.
if(WIN32)
  add_executable(monitor_pass_bench monitor_pass_bench.cpp)
  target_link_libraries(monitor_pass_bench PRIVATE win_test_support baseline_format)
  add_dependencies(monitor_pass_bench Quellant)
endif()

# Quellant: the registry check against a bare value enumeration.
if(WIN32)
  add_executable(monitor_registry_bench monitor_registry_bench.cpp)
  target_link_libraries(monitor_registry_bench PRIVATE win_test_support baseline_format)
  add_dependencies(monitor_registry_bench Quellant)
endif()
