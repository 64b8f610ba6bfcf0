# Structure test of the panel resource; parses the XML only, no widgets are created.
add_executable(uir_resource_test ${CMAKE_CURRENT_LIST_DIR}/uir_resource_test.cpp)
target_include_directories(uir_resource_test PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(uir_resource_test PRIVATE
    TVEX_UIR_PATH="${CMAKE_SOURCE_DIR}/src/resources/T-VEX-MR-RazavI303.uir")
target_link_libraries(uir_resource_test PRIVATE GTest::gtest_main Qt6::Core Qt6::Xml)
gtest_discover_tests(uir_resource_test)
