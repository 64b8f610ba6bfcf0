# Identification, GET and SEND against the virtual sensor, memory buttons and page toggles.
tvex_add_test(params_integration_test ${CMAKE_CURRENT_LIST_DIR}/params_test.cpp SIM)
# The parameter controls, the parameter file and the context help through real input.
tvex_add_test(pages_integration_test ${CMAKE_CURRENT_LIST_DIR}/controls_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parafile_test.cpp ${CMAKE_CURRENT_LIST_DIR}/help_test.cpp SIM)
