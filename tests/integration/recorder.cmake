# Recordings against the virtual sensor: the file, the request log and the page's texts.
tvex_add_test(recorder_test ${CMAKE_CURRENT_LIST_DIR}/recorder_test.cpp SIM)
