# The preview owner's tests: the drawing API, images and comparison, tessik-render as users run it.
tessik_add_test(render_api_test render_drawing_api_test.cpp render_images_test.cpp)
target_link_libraries(render_api_test PRIVATE tessik_render)

tessik_add_test(render_cli_test render_cli_test.cpp png_file.cpp)
target_link_libraries(render_cli_test PRIVATE tessik_render)
target_compile_definitions(render_cli_test PRIVATE
  TESSIK_RENDER_BINARY="$<TARGET_FILE:tessik-render>")
add_dependencies(render_cli_test tessik-render)
