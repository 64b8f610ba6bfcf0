# The arithmetic of the live views and what their graphs show.
tvex_add_test(views_unit_test ${CMAKE_CURRENT_LIST_DIR}/views_test.cpp)
