# The linearisation file reader and the X-FLASH request frames.
tvex_add_test(xflash_unit_test ${CMAKE_CURRENT_LIST_DIR}/xflash_test.cpp)
