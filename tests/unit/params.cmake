# The parameter set, packing, range corrections, panel exchange and identification.
tvex_add_test(params_unit_test ${CMAKE_CURRENT_LIST_DIR}/params_test.cpp)
# The parameter file's format and reader, the controls' limits, the initial state, the help.
tvex_add_test(parafile_unit_test ${CMAKE_CURRENT_LIST_DIR}/parafile_test.cpp)
tvex_add_test(controls_unit_test ${CMAKE_CURRENT_LIST_DIR}/controls_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help_test.cpp)
