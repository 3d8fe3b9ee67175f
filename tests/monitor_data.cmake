# The monitor's data files and lists.
file(GLOB monitor_data_unit_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/monitor_data_*.cpp)
suite_unit_test(monitor_data_unit_tests
  SOURCES ${monitor_data_unit_sources}
  LIBS monitor_data_memory)

file(GLOB monitor_data_win_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win/monitor_data_*.cpp)
suite_win_test(monitor_data_win_tests
  SOURCES ${monitor_data_win_sources}
  LIBS monitor_data)
if(WIN32)
  add_dependencies(monitor_data_win_tests TestSleeper)
endif()
