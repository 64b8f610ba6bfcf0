# RUN, VIDEO, the video threshold and the data blocks against the virtual sensor.
tvex_add_test(live_test ${CMAKE_CURRENT_LIST_DIR}/live_test.cpp SIM)
