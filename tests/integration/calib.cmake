# Teach and the two-object calibration against the virtual sensor, and the demo's sensor window.
tvex_add_test(calib_integration_test ${CMAKE_CURRENT_LIST_DIR}/calib_test.cpp SIM)
tvex_add_test(demo_test ${CMAKE_CURRENT_LIST_DIR}/demo_test.cpp SIM)
target_link_libraries(demo_test PRIVATE tvex_demo)
