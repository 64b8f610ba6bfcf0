# Identification, GET and SEND against the virtual sensor, memory buttons and page toggles.
tvex_add_test(params_integration_test ${CMAKE_CURRENT_LIST_DIR}/params_test.cpp SIM)
