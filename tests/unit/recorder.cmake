# The recorder file byte for byte, its file services and the recorder page's time displays.
tvex_add_test(recorder_unit_test ${CMAKE_CURRENT_LIST_DIR}/recorder_test.cpp)
