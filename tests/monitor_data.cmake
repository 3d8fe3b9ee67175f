# The monitor's data files and lists.
file(GLOB monitor_data_unit_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/monitor_data_*.cpp)
suite_unit_test(monitor_data_unit_tests
  SOURCES ${monitor_data_unit_sources}
  LIBS monitor_store monitor_files_memory nlohmann_json_headers)

suite_win_test(monitor_data_win_tests
  SOURCES win/monitor_data_files_test.cpp win/monitor_file_lookup_test.cpp win/monitor_data_content_test.cpp
  LIBS monitor_store)

# The listing's names in paths, through the walk.
suite_win_test(monitor_verbatim_names_tests
  SOURCES win/monitor_verbatim_names_test.cpp
  LIBS monitor_pass)

# Names outside the code page without short names, through the walk and
# the exact deletion, which ends the planted program it starts (by path).
suite_win_test(monitor_exact_names_tests
  SOURCES win/monitor_exact_names_test.cpp
  LIBS monitor_pass)
if(WIN32)
  add_dependencies(monitor_exact_names_tests TestSleeper)
endif()

# Stops and starts processes named "Ostrel.exe": serialised with the other
# tests that start programs by name.
suite_e2e_test(monitor_data_delete_listed_tests
  SOURCES win/monitor_data_delete_listed_test.cpp
  LIBS monitor_store)
if(WIN32)
  add_dependencies(monitor_data_delete_listed_tests TestSleeper)
endif()

# Keeping files in the quarantine by their exact paths, and where it lies.
suite_win_test(monitor_quarantine_keep_tests
  SOURCES win/monitor_quarantine_keep_test.cpp
  LIBS monitor_quarantine_place)
