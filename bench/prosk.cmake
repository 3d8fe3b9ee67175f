# Prosk: Refresh of the process list against a bare snapshot walk with one
# icon extraction per process.
if(WIN32)
  add_executable(prosk_refresh_bench ${CMAKE_CURRENT_LIST_DIR}/prosk_refresh_bench.cpp)
  target_link_libraries(prosk_refresh_bench PRIVATE prosk_win win_test_support)
  add_dependencies(prosk_refresh_bench TestSleeper)
endif()
