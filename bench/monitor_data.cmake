# The monitor's data files under Wine: database rewrites against a plain
# copy of the same file, and the FileDatabaseList look-ups.
if(WIN32)
  add_executable(MonitorDataBench ${CMAKE_CURRENT_SOURCE_DIR}/monitor_data_bench.cpp)
  target_link_libraries(MonitorDataBench PRIVATE monitor_store psapi)
endif()
