# The X-FLASH transfer of a linearisation table against the virtual sensor.
tvex_add_test(xflash_test ${CMAKE_CURRENT_LIST_DIR}/xflash_test.cpp SIM)
