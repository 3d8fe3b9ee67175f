# Ostrel: the lock walk against a bare walk of the same tree.
if(WIN32)
  add_executable(ostrel_lock_walk_bench ostrel_lock_walk_bench.cpp)
  target_link_libraries(ostrel_lock_walk_bench PRIVATE locker_walk psapi)
endif()
