# The parameter set, packing, range corrections, panel exchange and identification.
tvex_add_test(params_unit_test ${CMAKE_CURRENT_LIST_DIR}/params_test.cpp)
