# The linear fit and the range check of the calibration words.
tvex_add_test(calib_unit_test ${CMAKE_CURRENT_LIST_DIR}/calib_test.cpp)
