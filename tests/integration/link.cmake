# GET, SEND, identification and start-up on a bad line against the virtual sensor.
tvex_add_test(link_integration_test ${CMAKE_CURRENT_LIST_DIR}/link_test.cpp SIM)
